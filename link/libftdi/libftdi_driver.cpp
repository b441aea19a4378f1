// The libftdi1 back-end: device count, open by product string, own receive buffer.
// Not yet run against a real device; see libftdi_driver.h.
#include "link/libftdi/libftdi_driver.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qrt {

namespace {

// ftdi_usb_open_dev's result when the device refused the detach of its kernel driver and the
// claim of its interface for lack of permission.
constexpr int kOpenNoPermission = -8;

// Longest ASCII product string a USB string descriptor can carry, with its NUL.
constexpr int kProductBufferSize = 256;

// libusb takes a time-out of 0 as "wait for ever", which would let a silent device hold the
// link thread; the shortest real wait is 1 ms.
int TimeoutForLibusb(std::uint32_t ms) {
    return static_cast<int>(std::clamp<std::uint32_t>(ms, 1, INT_MAX));
}

// The read passes libusb's errors through. A transfer that timed out or was interrupted only means
// that nothing came this time (the chip answers within its latency timer, well inside the read
// time-out); every other error means the link is broken, the device gone.
bool ReadFailed(int result) {
    return result < 0 && result != LIBUSB_ERROR_TIMEOUT && result != LIBUSB_ERROR_INTERRUPTED;
}

}  // namespace

LibftdiDriver::LibftdiDriver(const LibftdiApi& api) : m_api(api) {}

LibftdiDriver::~LibftdiDriver() {
    // Closing first gives the serial driver back; ftdi_free alone would only drop the handle.
    if (m_open) Close();
    if (m_ctx) m_api.ftdi_free(m_ctx);
}

bool LibftdiDriver::EnsureContext() {
    // Made on first use, on the link thread. A failure (no USB subsystem) is tried again at the
    // next call, so a discovery pass keeps reading as "no device".
    if (!m_ctx) m_ctx = m_api.ftdi_new();
    return m_ctx != nullptr;
}

bool LibftdiDriver::VendorDevices(libusb_device*** list, std::vector<libusb_device*>* devices) {
    devices->clear();
    *list = nullptr;
    // One listing of the bus through libftdi's own libusb context: libftdi's listing takes one
    // product ID at a time, and the device may have any.
    const ssize_t n = m_api.libusb_get_device_list(m_ctx->usb_ctx, list);
    if (n < 0) {
        *list = nullptr;
        return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device_descriptor descriptor{};
        if (m_api.libusb_get_device_descriptor((*list)[i], &descriptor) == 0 &&
            descriptor.idVendor == kVendorId) {
            devices->push_back((*list)[i]);
        }
    }
    return true;
}

FtStatus LibftdiDriver::ListDevices(std::uint32_t* count) {
    if (!count) return kFtInvalidParameter;
    if (!EnsureContext()) return kFtInsufficientResources;
    libusb_device** list = nullptr;
    std::vector<libusb_device*> devices;
    const bool listed = VendorDevices(&list, &devices);
    if (list) m_api.libusb_free_device_list(list, 1);
    if (!listed) return kFtIoError;
    *count = static_cast<std::uint32_t>(devices.size());
    return kFtOk;
}

int LibftdiDriver::ReadProduct(libusb_device* device, std::string* product,
                               std::string* serialNumber) {
    libusb_device_descriptor descriptor{};
    int result = m_api.libusb_get_device_descriptor(device, &descriptor);
    if (result < 0) return result;
    product->clear();
    if (serialNumber) serialNumber->clear();
    const bool wantSerial = serialNumber && descriptor.iSerialNumber != 0;
    if (descriptor.iProduct == 0 && !wantSerial) return 0;  // no strings to read
    libusb_device_handle* handle = nullptr;
    result = m_api.libusb_open(device, &handle);
    if (result < 0) return result;
    // The returned length, not the NUL, ends a string: the match must be exact.
    const auto read = [&](std::uint8_t index, std::string* text) {
        unsigned char buffer[kProductBufferSize] = {};
        const int n =
            m_api.libusb_get_string_descriptor_ascii(handle, index, buffer, kProductBufferSize);
        if (n >= 0) {
            const auto length = static_cast<std::size_t>(std::min(n, kProductBufferSize - 1));
            text->assign(reinterpret_cast<const char*>(buffer), length);
        }
        return n;
    };
    result = descriptor.iProduct != 0 ? read(descriptor.iProduct, product) : 0;
    if (result >= 0 && wantSerial) result = read(descriptor.iSerialNumber, serialNumber);
    m_api.libusb_close(handle);
    return result < 0 ? result : 0;
}

LibftdiDriver::Attempt LibftdiDriver::TryDevice(libusb_device* device, std::string_view description,
                                                const char* serialNumber) {
    std::string product;
    std::string serial;
    const int read = ReadProduct(device, &product, serialNumber ? &serial : nullptr);
    if (read == LIBUSB_ERROR_ACCESS) {
        // Without access libusb cannot read the string. The system may still know it: another
        // device of the chip family that this user may not open is left alone, unreported.
        std::string known;
        if (m_api.SystemProductString && m_api.SystemProductString(device, &known) &&
            known != description) {
            return Attempt::Skipped;
        }
        return Attempt::Denied;
    }
    if (read < 0 || product != description) return Attempt::Skipped;
    if (serialNumber && serial != serialNumber) return Attempt::Skipped;

    // Detach ftdi_sio for the time the device is open; releasing the interface at close has
    // libusb give it back, so the device's serial port returns after the link lets go.
    m_ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    // libftdi's open also resets the chip and sets 9600 baud, the chip's own power-on rate.
    const int opened = m_api.ftdi_usb_open_dev(m_ctx, device);
    if (opened == 0) return Attempt::Opened;
    // Some failed opens leave libftdi's device handle set; closing clears it, so the context
    // is clean for the next device.
    m_api.ftdi_usb_close(m_ctx);
    return opened == kOpenNoPermission ? Attempt::Denied : Attempt::Failed;
}

FtStatus LibftdiDriver::OpenEx(const char* description) {
    if (!description) return kFtInvalidParameter;
    return OpenMatching(description, nullptr);
}

FtStatus LibftdiDriver::OpenBySerial(const char* serialNumber) {
    if (!serialNumber) return kFtInvalidParameter;
    // By description and serial number: only a QRT USB Interface is opened this way.
    return OpenMatching(kDeviceDescription, serialNumber);
}

FtStatus LibftdiDriver::OpenMatching(const char* description, const char* serialNumber) {
    if (m_open) Close();  // one device at a time
    if (!EnsureContext()) return kFtInsufficientResources;

    const std::string_view wanted(description);
    bool opened = false;
    bool denied = false;
    bool failed = false;
    libusb_device** list = nullptr;
    std::vector<libusb_device*> devices;
    VendorDevices(&list, &devices);  // a bus that cannot be listed shows no device
    for (libusb_device* device : devices) {
        switch (TryDevice(device, wanted, serialNumber)) {
            case Attempt::Opened:
                opened = true;
                break;
            case Attempt::Denied:
                denied = true;
                break;
            case Attempt::Failed:
                failed = true;
                break;
            case Attempt::Skipped:
                break;
        }
        if (opened) break;
    }
    // An open device keeps its own reference, through libftdi's handle.
    if (list) m_api.libusb_free_device_list(list, 1);
    m_accessDenied.store(!opened && denied, std::memory_order_release);
    if (!opened) return denied || failed ? kFtDeviceNotOpened : kFtDeviceNotFound;
    m_open = true;
    DropReceived();
    return kFtOk;
}

FtStatus LibftdiDriver::ListDeviceInfo(std::vector<FtDeviceInfo>* devices) {
    if (!devices) return kFtInvalidParameter;
    devices->clear();
    if (!EnsureContext()) return kFtInsufficientResources;
    libusb_device** list = nullptr;
    std::vector<libusb_device*> vendor;
    const bool listed = VendorDevices(&list, &vendor);
    for (libusb_device* device : vendor) {
        FtDeviceInfo info;
        if (m_api.Location) info.location = m_api.Location(device);
        const int read = ReadProduct(device, &info.description, &info.serialNumber);
        if (read == LIBUSB_ERROR_ACCESS) {
            // The strings cannot be read without access; the system may still name the device.
            info.mayOpen = false;
            info.accessDenied = true;
            if (m_api.SystemProductString) {
                m_api.SystemProductString(device, &info.description);
            }
        } else if (read < 0) {
            // A device that does not answer a string request (it may be going): left out, as
            // it cannot be opened either.
            continue;
        }
        devices->push_back(std::move(info));
    }
    if (list) m_api.libusb_free_device_list(list, 1);
    return listed ? kFtOk : kFtIoError;
}

FtStatus LibftdiDriver::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) {
    if (!m_open) return kFtInvalidHandle;
    // libftdi keeps its time-outs in the context and passes them to every libusb transfer.
    m_ctx->usb_read_timeout = TimeoutForLibusb(readMs);
    m_ctx->usb_write_timeout = TimeoutForLibusb(writeMs);
    return kFtOk;
}

FtStatus LibftdiDriver::ResetDevice() {
    if (!m_open) return kFtInvalidHandle;
    // Bytes read before the reset belong to the time before it.
    DropReceived();
    return m_api.ftdi_usb_reset(m_ctx) == 0 ? kFtOk : kFtIoError;
}

FtStatus LibftdiDriver::SetLatencyTimer(std::uint8_t ms) {
    if (!m_open) return kFtInvalidHandle;
    // libftdi takes 1 to 255 ms; the link passes 2 to 255, the vendor library's range.
    if (ms == 0) return kFtInvalidParameter;
    return m_api.ftdi_set_latency_timer(m_ctx, ms) == 0 ? kFtOk : kFtIoError;
}

FtStatus LibftdiDriver::Fill() {
    // Asked only once the buffer is empty: a read that finds the chip idle lasts until the
    // chip's latency timer sends its status packet, and the link asks for every byte.
    DropReceived();
    const int result = m_api.ReadTransfer(m_ctx, m_rx.data(), static_cast<int>(m_rx.size()));
    if (ReadFailed(result)) return kFtIoError;
    if (result > 0) m_rxEnd = std::min(static_cast<std::size_t>(result), m_rx.size());
    return kFtOk;
}

FtStatus LibftdiDriver::GetQueueStatus(std::uint32_t* rxBytes) {
    if (!rxBytes) return kFtInvalidParameter;
    if (!m_open) return kFtInvalidHandle;
    if (Buffered() == 0) {
        const FtStatus status = Fill();
        if (status != kFtOk) return status;
    }
    *rxBytes = static_cast<std::uint32_t>(Buffered());
    return kFtOk;
}

FtStatus LibftdiDriver::Read(std::uint8_t* buffer, std::uint32_t toRead, std::uint32_t* returned) {
    if (returned) *returned = 0;
    if (!m_open) return kFtInvalidHandle;
    if (!buffer && toRead > 0) return kFtInvalidParameter;
    // Hands out what has arrived; one fill if nothing has, and no waiting for the full count.
    if (Buffered() == 0 && toRead > 0) {
        const FtStatus status = Fill();
        if (status != kFtOk) return status;
    }
    const std::size_t n = std::min<std::size_t>(toRead, Buffered());
    if (n > 0) std::memcpy(buffer, m_rx.data() + m_rxBegin, n);
    m_rxBegin += n;
    if (returned) *returned = static_cast<std::uint32_t>(n);
    return kFtOk;
}

FtStatus LibftdiDriver::Write(const std::uint8_t* buffer, std::uint32_t toWrite,
                              std::uint32_t* written) {
    if (written) *written = 0;
    if (!m_open) return kFtInvalidHandle;
    if (!buffer && toWrite > 0) return kFtInvalidParameter;
    // libftdi itself writes in chunks; should a call still come back short, the rest follows,
    // in a bounded number of calls, and a call that makes no progress ends the frame.
    std::uint32_t done = 0;
    for (int calls = 0; done < toWrite && calls < kMaxWriteCalls; ++calls) {
        const auto chunk = static_cast<int>(std::min<std::uint32_t>(toWrite - done, INT_MAX));
        const int result = m_api.ftdi_write_data(m_ctx, buffer + done, chunk);
        if (result <= 0) break;
        done += static_cast<std::uint32_t>(std::min(result, chunk));
    }
    if (written) *written = done;
    return done == toWrite ? kFtOk : kFtIoError;
}

FtStatus LibftdiDriver::Close() {
    // A second close, or one with nothing open, touches no library call.
    if (!m_open) return kFtInvalidHandle;
    m_open = false;
    DropReceived();
    // Releasing the interface hands the device back to ftdi_sio (see TryDevice).
    return m_api.ftdi_usb_close(m_ctx) == 0 ? kFtOk : kFtIoError;
}

}  // namespace qrt

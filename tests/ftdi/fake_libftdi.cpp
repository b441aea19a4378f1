// The fake libftdi1 / libusb functions behind FakeLibftdi::Api().
#include "fake_libftdi.h"

#include <algorithm>
#include <cstring>

namespace qrt::test {

namespace {

FakeLibftdi* g_fake = nullptr;

FakeDevice* AsDevice(libusb_device* device) { return reinterpret_cast<FakeDevice*>(device); }
libusb_device* AsUsbDevice(FakeDevice* device) { return reinterpret_cast<libusb_device*>(device); }
libusb_device_handle* AsHandle(FakeDevice* device) {
    return reinterpret_cast<libusb_device_handle*>(&device->handleToken);
}
FakeDevice* HandleDevice(FakeLibftdi& fake, libusb_device_handle* handle) {
    for (FakeDevice& device : fake.devices) {
        if (AsHandle(&device) == handle) return &device;
    }
    return nullptr;
}

ftdi_context* FakeNew() {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_new");
    if (g_fake->failNew) return nullptr;
    if (g_fake->context) g_fake->misuses.push_back("ftdi_new: a second context");
    auto* ctx = new ftdi_context{};
    // What ftdi_init sets that the back-end may look at.
    ctx->usb_read_timeout = 5000;
    ctx->usb_write_timeout = 5000;
    ctx->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    ctx->usb_ctx = reinterpret_cast<libusb_context*>(&g_fake->usbContext);
    g_fake->context = ctx;
    ++g_fake->contextsMade;
    return ctx;
}

void FakeFree(ftdi_context* ctx) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_free");
    if (!g_fake->LiveContext(ctx, "ftdi_free")) return;
    if (g_fake->openDevice) {
        // ftdi_free drops the handle without releasing the interface: ftdi_sio stays away.
        g_fake->misuses.push_back("ftdi_free: the device is still open");
    }
    delete ctx;
    g_fake->context = nullptr;
    ++g_fake->contextsFreed;
}

ssize_t LIBUSB_CALL FakeGetDeviceList(libusb_context* usb, libusb_device*** list) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("libusb_get_device_list");
    if (!g_fake->context || usb != g_fake->context->usb_ctx) {
        g_fake->misuses.push_back("libusb_get_device_list: not the live context's libusb");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    // Like libusb, a failed bus listing leaves *list untouched.
    if (g_fake->listError) return *g_fake->listError;
    // Every device on the bus, whatever its vendor, NULL after the last.
    auto** out = new libusb_device*[g_fake->devices.size() + 1];
    std::size_t n = 0;
    for (FakeDevice& device : g_fake->devices) out[n++] = AsUsbDevice(&device);
    out[n] = nullptr;
    *list = out;
    ++g_fake->liveLists;
    return static_cast<ssize_t>(n);
}

void LIBUSB_CALL FakeFreeDeviceList(libusb_device** list, int unref) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("libusb_free_device_list");
    if (!list) return;
    if (!unref) g_fake->misuses.push_back("libusb_free_device_list: devices left referenced");
    --g_fake->liveLists;
    delete[] list;
}

int LIBUSB_CALL FakeGetDeviceDescriptor(libusb_device* usbDevice,
                                        libusb_device_descriptor* descriptor) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("libusb_get_device_descriptor");
    FakeDevice* device = AsDevice(usbDevice);
    if (device->descriptorResult < 0) return device->descriptorResult;
    *descriptor = libusb_device_descriptor{};
    descriptor->idVendor = device->vendorId;
    descriptor->idProduct = device->productId;
    descriptor->iProduct = device->productIndex;
    return 0;
}

int LIBUSB_CALL FakeOpen(libusb_device* usbDevice, libusb_device_handle** handle) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("libusb_open");
    FakeDevice* device = AsDevice(usbDevice);
    if (device->openResult < 0) return device->openResult;
    *handle = AsHandle(device);
    ++g_fake->liveHandles;
    return 0;
}

void LIBUSB_CALL FakeClose(libusb_device_handle* handle) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("libusb_close");
    if (!HandleDevice(*g_fake, handle)) {
        g_fake->misuses.push_back("libusb_close: unknown handle");
        return;
    }
    --g_fake->liveHandles;
}

int LIBUSB_CALL FakeGetStringAscii(libusb_device_handle* handle, std::uint8_t index,
                                   unsigned char* data, int length) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("libusb_get_string_descriptor_ascii");
    FakeDevice* device = HandleDevice(*g_fake, handle);
    if (!device) {
        g_fake->misuses.push_back("libusb_get_string_descriptor_ascii: unknown handle");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (index != device->productIndex) return LIBUSB_ERROR_INVALID_PARAM;
    if (device->stringResult < 0) return device->stringResult;
    if (length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    const auto n = std::min(device->product.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(data, device->product.data(), n);
    data[n] = 0;
    return static_cast<int>(n);
}

int FakeOpenDev(ftdi_context* ctx, libusb_device* usbDevice) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_usb_open_dev");
    if (!g_fake->LiveContext(ctx, "ftdi_usb_open_dev")) return -8;
    if (g_fake->openDevice) g_fake->misuses.push_back("ftdi_usb_open_dev: a device is open");
    g_fake->detachModeAtOpen.push_back(static_cast<int>(ctx->module_detach_mode));
    FakeDevice* device = AsDevice(usbDevice);
    if (device->openDevResult != 0) return device->openDevResult;
    if (ctx->module_detach_mode != DONT_DETACH_SIO_MODULE) device->kernelDriverBound = false;
    device->reattachOnRelease = ctx->module_detach_mode == AUTO_DETACH_REATACH_SIO_MODULE;
    g_fake->openDevice = device;
    return 0;
}

int FakeUsbReset(ftdi_context* ctx) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_usb_reset");
    if (!g_fake->DeviceOpen(ctx, "ftdi_usb_reset")) return -2;
    return g_fake->resetResult;
}

int FakeSetLatencyTimer(ftdi_context* ctx, unsigned char latency) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_set_latency_timer");
    if (!g_fake->DeviceOpen(ctx, "ftdi_set_latency_timer")) return -3;
    // libftdi refuses 0 before it sends anything.
    if (latency < 1) return -1;
    g_fake->latencies.push_back(latency);
    return g_fake->latencyResult;
}

int FakeReadTransfer(ftdi_context* ctx, unsigned char* buffer, int size) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ReadTransfer");
    if (!g_fake->DeviceOpen(ctx, "ReadTransfer")) return LIBUSB_ERROR_INVALID_PARAM;
    g_fake->readSizes.push_back(size);
    g_fake->readTimeouts.push_back(ctx->usb_read_timeout);
    if (g_fake->reads.empty()) return 0;
    ReadStep& step = g_fake->reads.front();
    if (step.error != 0) {
        const int error = step.error;
        g_fake->reads.pop_front();
        return error;
    }
    const auto n = std::min(step.bytes.size(), static_cast<std::size_t>(std::max(size, 0)));
    std::copy_n(step.bytes.begin(), n, buffer);
    step.bytes.erase(step.bytes.begin(), step.bytes.begin() + static_cast<std::ptrdiff_t>(n));
    if (step.bytes.empty()) g_fake->reads.pop_front();
    return static_cast<int>(n);
}

int FakeWriteData(ftdi_context* ctx, const unsigned char* buffer, int size) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_write_data");
    if (!g_fake->DeviceOpen(ctx, "ftdi_write_data")) return -666;
    g_fake->writeSizes.push_back(size);
    g_fake->writeTimeouts.push_back(ctx->usb_write_timeout);
    int n = size;
    if (!g_fake->writeResults.empty()) {
        const int scripted = g_fake->writeResults.front();
        g_fake->writeResults.pop_front();
        if (scripted < 0) return scripted;
        n = std::min(scripted, size);
    }
    const std::vector<std::uint8_t> taken(buffer, buffer + n);
    g_fake->written.insert(g_fake->written.end(), taken.begin(), taken.end());
    if (g_fake->onWrite) g_fake->onWrite(taken);
    return n;
}

int FakeUsbClose(ftdi_context* ctx) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("ftdi_usb_close");
    if (!g_fake->LiveContext(ctx, "ftdi_usb_close")) return -3;
    if (FakeDevice* device = g_fake->openDevice) {
        // Releasing the interface: with auto-detach, libusb binds the kernel driver again.
        if (device->reattachOnRelease) device->kernelDriverBound = true;
        g_fake->openDevice = nullptr;
    }
    return g_fake->closeResult;
}

bool FakeSystemProduct(libusb_device* usbDevice, std::string* product) {
    std::lock_guard lock(g_fake->mutex);
    g_fake->Record("SystemProductString");
    const FakeDevice* device = AsDevice(usbDevice);
    if (!device->systemProduct) return false;
    *product = *device->systemProduct;
    return true;
}

}  // namespace

FakeLibftdi::FakeLibftdi() : m_previous(g_fake) { g_fake = this; }

FakeLibftdi::~FakeLibftdi() {
    delete context;
    g_fake = m_previous;
}

LibftdiApi FakeLibftdi::Api() {
    return LibftdiApi{
        .ftdi_new = &FakeNew,
        .ftdi_free = &FakeFree,
        .libusb_get_device_list = &FakeGetDeviceList,
        .libusb_free_device_list = &FakeFreeDeviceList,
        .libusb_get_device_descriptor = &FakeGetDeviceDescriptor,
        .libusb_open = &FakeOpen,
        .libusb_close = &FakeClose,
        .libusb_get_string_descriptor_ascii = &FakeGetStringAscii,
        .ftdi_usb_open_dev = &FakeOpenDev,
        .ftdi_usb_reset = &FakeUsbReset,
        .ftdi_set_latency_timer = &FakeSetLatencyTimer,
        .ftdi_write_data = &FakeWriteData,
        .ftdi_usb_close = &FakeUsbClose,
        .ReadTransfer = &FakeReadTransfer,
        .SystemProductString = &FakeSystemProduct,
    };
}

FakeDevice& FakeLibftdi::AddDevice(FakeDevice device) {
    devices.push_back(std::move(device));
    return devices.back();
}

int FakeLibftdi::Count(const std::string& name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void FakeLibftdi::Record(const char* name) {
    calls.emplace_back(name);
    callThreads.push_back(std::this_thread::get_id());
}

bool FakeLibftdi::LiveContext(ftdi_context* ctx, const char* name) {
    if (ctx && ctx == context) return true;
    misuses.push_back(std::string(name) + ": not the live context");
    return false;
}

bool FakeLibftdi::DeviceOpen(ftdi_context* ctx, const char* name) {
    if (!LiveContext(ctx, name)) return false;
    if (openDevice) return true;
    misuses.push_back(std::string(name) + ": no device open");
    return false;
}

}  // namespace qrt::test

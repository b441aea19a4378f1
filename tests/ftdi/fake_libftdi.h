// A fake of the libftdi1 and libusb calls the libftdi back-end makes: a bus of scripted devices,
// scripted reads and writes, a record of every call, and a list of misuses (a call on a freed
// context, a device call with nothing open, a leaked list or handle) that a test expects empty.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/ft_driver.h"
#include "link/libftdi/libftdi_api.h"

namespace qrt::test {

struct FakeDevice {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6001;
    std::uint8_t productIndex = 2;  // iProduct; 0: no product string
    std::string product = kDeviceDescription;
    int descriptorResult = 0;                  // libusb_get_device_descriptor
    int openResult = 0;                        // libusb_open, e.g. LIBUSB_ERROR_ACCESS
    int stringResult = 0;                      // libusb_get_string_descriptor_ascii when negative
    std::optional<std::string> systemProduct;  // what the system tells without access
    int openDevResult = 0;                     // ftdi_usb_open_dev
    // State seen by the tests.
    bool kernelDriverBound = true;  // ftdi_sio holds the interface
    bool reattachOnRelease = false;
    char handleToken = 0;  // its address is the fake libusb handle
};

// One scripted read (the table's ReadTransfer): the bytes the chip has, or a negative error.
struct ReadStep {
    std::vector<std::uint8_t> bytes;
    int error = 0;
};

class FakeLibftdi {
public:
    FakeLibftdi();   // becomes the fake the table's functions act on
    ~FakeLibftdi();  // and hands that back to the one before it
    FakeLibftdi(const FakeLibftdi&) = delete;
    FakeLibftdi& operator=(const FakeLibftdi&) = delete;

    // The table of fake functions.
    static LibftdiApi Api();

    // Adds a device to the bus; the reference stays valid for the fake's life.
    FakeDevice& AddDevice(FakeDevice device = {});
    // How many times a call of that name was made.
    int Count(const std::string& name) const;

    // --- scripts ---
    bool failNew = false;          // ftdi_new returns null
    std::optional<int> listError;  // libusb_get_device_list fails with it
    std::deque<ReadStep> reads;    // ReadTransfer results, then 0 (nothing)
    std::deque<int> writeResults;  // ftdi_write_data: bytes taken or an error; then all
    int resetResult = 0;
    int latencyResult = 0;  // ftdi_set_latency_timer
    int closeResult = 0;
    // Called, with the fake's lock held, with the bytes each write took.
    std::function<void(const std::vector<std::uint8_t>&)> onWrite;

    // --- records ---
    std::deque<FakeDevice> devices;
    std::vector<std::string> calls;  // every call's name, in order
    std::vector<std::thread::id> callThreads;
    std::vector<int> readSizes;
    std::vector<int> readTimeouts;  // the context's read time-out at each read
    std::vector<int> writeSizes;
    std::vector<int> writeTimeouts;  // the context's write time-out at each write
    std::vector<std::uint8_t> written;
    std::vector<int> latencies;  // every latency timer set
    std::vector<int> detachModeAtOpen;
    FakeDevice* openDevice = nullptr;
    ftdi_context* context = nullptr;  // the live context
    char usbContext = 0;              // its address stands for the context's libusb context
    int contextsMade = 0;
    int contextsFreed = 0;
    int liveLists = 0;
    int liveHandles = 0;
    std::vector<std::string> misuses;

    // Internal to the fake functions.
    std::mutex mutex;
    void Record(const char* name);
    bool LiveContext(ftdi_context* ctx, const char* name);
    bool DeviceOpen(ftdi_context* ctx, const char* name);

private:
    FakeLibftdi* m_previous;
};

}  // namespace qrt::test

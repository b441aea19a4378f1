// The real libftdi1 / libusb table.
#include "link/ftdi/libftdi_api.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace qrt {

namespace {

bool SystemProductString(libusb_device* device, std::string* product) {
#if defined(__linux__)
    // sysfs names a device by its bus and the port path from the root hub, "3-1.4"; its
    // "product" file holds the string the kernel read at enumeration and is world-readable.
    std::array<std::uint8_t, 8> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth <= 0) return false;
    std::string path =
        "/sys/bus/usb/devices/" + std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i) {
        if (i > 0) path += '.';
        path += std::to_string(ports[static_cast<std::size_t>(i)]);
    }
    path += "/product";
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) return false;
    *product = line;
    return true;
#else
    (void)device;
    (void)product;
    return false;
#endif
}

}  // namespace

const LibftdiApi& RealLibftdiApi() {
    static const LibftdiApi api{
        .ftdi_new = &::ftdi_new,
        .ftdi_free = &::ftdi_free,
        .ftdi_usb_find_all = &::ftdi_usb_find_all,
        .ftdi_list_free = &::ftdi_list_free,
        .libusb_get_device_descriptor = &::libusb_get_device_descriptor,
        .libusb_open = &::libusb_open,
        .libusb_close = &::libusb_close,
        .libusb_get_string_descriptor_ascii = &::libusb_get_string_descriptor_ascii,
        .ftdi_usb_open_dev = &::ftdi_usb_open_dev,
        .ftdi_usb_reset = &::ftdi_usb_reset,
        .ftdi_set_latency_timer = &::ftdi_set_latency_timer,
        .ftdi_read_data = &::ftdi_read_data,
        .ftdi_write_data = &::ftdi_write_data,
        .ftdi_usb_close = &::ftdi_usb_close,
        .SystemProductString = &SystemProductString,
    };
    return api;
}

}  // namespace qrt

// The real libftdi1 / libusb table.
#include "link/libftdi/libftdi_api.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>

namespace qrt {

namespace {

std::string Location(libusb_device* device) {
    std::array<std::uint8_t, 8> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth <= 0) return {};
    std::string path = std::to_string(libusb_get_bus_number(device)) + "-";
    for (int i = 0; i < depth; ++i) {
        if (i > 0) path += '.';
        path += std::to_string(ports[static_cast<std::size_t>(i)]);
    }
    return path;
}

bool SystemProductString(libusb_device* device, std::string* product) {
#if defined(__linux__)
    // sysfs names a device by its bus and the port path from the root hub, "3-1.4"; its
    // "product" file holds the string the kernel read at enumeration and is world-readable.
    const std::string location = Location(device);
    if (location.empty()) return false;
    const std::string path = "/sys/bus/usb/devices/" + location + "/product";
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

int ReadTransfer(ftdi_context* ctx, unsigned char* buffer, int size) {
    if (!ctx || !ctx->usb_dev || !buffer || size <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    // libftdi learnt the packet size from the endpoint at open: 64 bytes on a full-speed chip.
    const int packet = ctx->max_packet_size > 2 ? static_cast<int>(ctx->max_packet_size) : 64;
    // Whole packets only, so a packet never overflows the transfer; a packet holds at most
    // packet - 2 data bytes, so the data always fits `size`.
    std::array<unsigned char, 4096> wire{};
    const int packets = std::max(1, std::min(size, static_cast<int>(wire.size())) / packet);
    int got = 0;
    // libftdi calls the chip's bulk-in endpoint its out_ep (out of the chip).
    const int result =
        libusb_bulk_transfer(ctx->usb_dev, static_cast<unsigned char>(ctx->out_ep), wire.data(),
                             packets * packet, &got, ctx->usb_read_timeout);
    int n = 0;
    for (int at = 0; at < got; at += packet) {
        const int chunk = std::min(packet, got - at);
        if (chunk <= 2) continue;  // the modem-status bytes alone
        const int data = std::min(chunk - 2, size - n);
        std::copy_n(wire.data() + at + 2, data, buffer + n);
        n += data;
    }
    if (result < 0 && n == 0) return result;
    return n;
}

}  // namespace

const LibftdiApi& RealLibftdiApi() {
    static const LibftdiApi api{
        .ftdi_new = &::ftdi_new,
        .ftdi_free = &::ftdi_free,
        .libusb_get_device_list = &::libusb_get_device_list,
        .libusb_free_device_list = &::libusb_free_device_list,
        .libusb_get_device_descriptor = &::libusb_get_device_descriptor,
        .libusb_open = &::libusb_open,
        .libusb_close = &::libusb_close,
        .libusb_get_string_descriptor_ascii = &::libusb_get_string_descriptor_ascii,
        .ftdi_usb_open_dev = &::ftdi_usb_open_dev,
        .ftdi_usb_reset = &::ftdi_usb_reset,
        .ftdi_set_latency_timer = &::ftdi_set_latency_timer,
        .ftdi_write_data = &::ftdi_write_data,
        .ftdi_usb_close = &::ftdi_usb_close,
        .ReadTransfer = &ReadTransfer,
        .SystemProductString = &SystemProductString,
        .Location = &Location,
    };
    return api;
}

}  // namespace qrt

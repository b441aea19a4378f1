// The few libftdi1 and libusb calls the open-driver back-end makes, gathered in one table so the
// back-end's own logic can be tested against a fake of them. The real table points straight at
// the libraries; every entry but the last two has the library function's own type and is set by
// name, so the compiler checks that a fake and the libraries agree.
#pragma once

#include <ftdi.h>
#include <libusb.h>

#include <string>

namespace qrt {

struct LibftdiApi {
    // Context: ftdi_new also creates the context's own libusb context; ftdi_free closes both.
    decltype(&::ftdi_new) ftdi_new;
    decltype(&::ftdi_free) ftdi_free;
    // Enumeration: every device on the bus (the back-end picks the chip vendor's), and the
    // list's release.
    decltype(&::libusb_get_device_list) libusb_get_device_list;
    decltype(&::libusb_free_device_list) libusb_free_device_list;
    // The product string of a listed device, read through a handle of its own so that a missing
    // permission shows as LIBUSB_ERROR_ACCESS (libftdi's string call reports every failed open
    // alike).
    decltype(&::libusb_get_device_descriptor) libusb_get_device_descriptor;
    decltype(&::libusb_open) libusb_open;
    decltype(&::libusb_close) libusb_close;
    decltype(&::libusb_get_string_descriptor_ascii) libusb_get_string_descriptor_ascii;
    // The open device.
    decltype(&::ftdi_usb_open_dev) ftdi_usb_open_dev;
    decltype(&::ftdi_usb_reset) ftdi_usb_reset;
    decltype(&::ftdi_set_latency_timer) ftdi_set_latency_timer;
    decltype(&::ftdi_write_data) ftdi_write_data;
    decltype(&::ftdi_usb_close) ftdi_usb_close;
    // One bulk-in transfer from the open chip, its packets' two modem-status bytes dropped: the
    // data bytes (at most `size`), 0 when the chip sent only its status, or a negative libusb
    // error (one that came with data gives the data). The transfer ends at the chip's first short
    // packet: when it holds less than a full packet, at its next latency-timer expiry.
    // (libftdi's own read goes on asking until a packet without data comes, so every reply would
    // wait for one more timer period after it.)
    int (*ReadTransfer)(ftdi_context* ctx, unsigned char* buffer, int size);
    // The product string the operating system itself read at enumeration (on Linux from sysfs,
    // readable without access to the device). False when the system does not tell.
    bool (*SystemProductString)(libusb_device* device, std::string* product);
    // Where a listed device is plugged in, as the system names it: its bus and port path from
    // the root hub, "3-1.4". Empty when the system does not tell (or the entry is not set).
    std::string (*Location)(libusb_device* device) = nullptr;
};

// The table of the real libraries.
const LibftdiApi& RealLibftdiApi();

}  // namespace qrt

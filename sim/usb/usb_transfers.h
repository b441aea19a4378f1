// The transfer engine of the USB-level model's libusb (libusb_api.cpp): the asynchronous
// transfers (submit, cancel, handle events) carry every transfer, and the synchronous ones are
// built on them, as in libusb.
//
// A bulk-in transfer collects the chip's packets as they fall due, in real time (the chip sends
// by its latency timer, chip_fifo.h), and ends at a short packet, when it is full, at its
// time-out or when the device leaves the bus (LIBUSB_TRANSFER_NO_DEVICE); only the oldest bulk-in
// transfer in flight takes packets. Any thread may handle events. The calls a program makes to
// share event handling between threads are there as libusb has them: the event lock (lock,
// try-lock, unlock; whether a thread holds it), the event waiters' lock and the wait for an
// event, which ends when a transfer has ended or the event lock was given up, and the next
// transfer time-out.
#pragma once

#include <sys/time.h>

#include "sim/usb/usb_bus.h"

namespace qrt::sim::usb {

// Private state of a transfer, placed in front of the libusb_transfer handed out.
struct TransferState {
    libusb_context* ctx = nullptr;
    bool inFlight = false;
    bool cancelled = false;
    bool started = false;  // a bulk-in transfer that has begun to ask the chip for packets
    TimePoint submitted{};
    TimePoint from{};  // a bulk-in transfer asks for its next packet from here on
    bool hasDeadline = false;
    TimePoint deadline{};
};

// --- asynchronous transfers ---
// A zeroed transfer with room for `isoPackets` isochronous packet descriptors; null when
// `isoPackets` is negative or there is no memory.
libusb_transfer* AllocTransfer(int isoPackets);
// Frees the transfer, and its buffer with LIBUSB_TRANSFER_FREE_BUFFER.
void FreeTransfer(libusb_transfer* transfer);
// Puts a bulk or control transfer in flight: LIBUSB_SUCCESS, or the error libusb gives.
int SubmitTransfer(libusb_transfer* transfer);
// Asks a transfer in flight to end as cancelled at the next handling of events.
int CancelTransfer(libusb_transfer* transfer);
// Moves the transfers of `ctx` on until one or more have ended (their callbacks run, on this
// thread), `*completed` is set, or `deadline` has passed.
int HandleEvents(libusb_context* ctx, TimePoint deadline, int* completed);
// How long libusb_handle_events without a time-out waits at most, as libusb's does.
constexpr std::chrono::seconds kDefaultEventWait{60};

// --- synchronous transfers ---
// One transfer, submitted and waited for: for a control transfer the bytes transferred, else
// 0, or an error. `*transferred` (when given) gets what moved.
int SyncTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char type,
                 unsigned char* buffer, int length, int* transferred, unsigned int timeout);

// --- handles ---
// A handle opened: its chip's bulk-in counts start again from zero.
void StartCounting(BusEntry& entry);
// What bulk-in did on a chip since its last open.
struct BulkInCounts {
    int transfers = 0;
    int packets = 0;
};
// A handle closing: its transfers still in flight (a cancellation not yet handled) leave the
// context without their callback and lose their handle, as libusb does, so nothing reaches the
// freed handle; the program may still free them. The chip's bulk-in counts, for the USB log.
BulkInCounts CloseTransfers(libusb_device_handle* handle);

// --- sharing event handling between threads ---
// Wakes the threads waiting for an event on `ctx` (libusb_wait_for_event).
void SignalEventWaiters(libusb_context* ctx);
// Called with the event waiters' lock held, which it gives up while it waits: 0 when an event
// came, 1 when `deadline` passed first (no time-out when it is null).
int WaitForEvent(libusb_context* ctx, const TimePoint* deadline);
// The earliest time-out of a transfer in flight, or false when none has one.
bool NextTimeout(libusb_context* ctx, TimePoint* earliest);

}  // namespace qrt::sim::usb

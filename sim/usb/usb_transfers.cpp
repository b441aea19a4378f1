// The USB-level model's transfer engine; see usb_transfers.h.
#include "sim/usb/usb_transfers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace qrt::sim::usb {

namespace {

// Wakes the threads handling events when a transfer is submitted or cancelled (with g_mutex).
std::condition_variable g_cv;

constexpr std::size_t kStateSpace =
    (sizeof(TransferState) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

TransferState* StateOf(libusb_transfer* transfer) {
    return reinterpret_cast<TransferState*>(reinterpret_cast<unsigned char*>(transfer) -
                                            kStateSpace);
}
libusb_transfer* TransferOf(TransferState* state) {
    return reinterpret_cast<libusb_transfer*>(reinterpret_cast<unsigned char*>(state) +
                                              kStateSpace);
}

bool IsBulkIn(const libusb_transfer* t) {
    return t->type == LIBUSB_TRANSFER_TYPE_BULK && (t->endpoint & LIBUSB_ENDPOINT_IN);
}

libusb_transfer_status StatusOf(int error) {
    switch (error) {
        case LIBUSB_ERROR_NO_DEVICE:
            return LIBUSB_TRANSFER_NO_DEVICE;
        case LIBUSB_ERROR_PIPE:
            return LIBUSB_TRANSFER_STALL;
        case LIBUSB_ERROR_OVERFLOW:
            return LIBUSB_TRANSFER_OVERFLOW;
        default:
            return LIBUSB_TRANSFER_ERROR;
    }
}

// Moves one transfer on at `now`; true when it has ended (its status set). `next` is lowered to
// the next time something may happen to it. g_mutex held.
bool Advance(TransferState* state, TimePoint now, TimePoint& next) {
    libusb_transfer* t = TransferOf(state);
    libusb_device* dev = t->dev_handle->dev;
    Ft232r& chip = ChipOf(dev);
    auto end = [t](libusb_transfer_status status) {
        t->status = status;
        return true;
    };
    if (state->cancelled || !Current(dev)) {
        if (state->started) dev->entry->lastInEnded = now;
        return end(state->cancelled ? LIBUSB_TRANSFER_CANCELLED : LIBUSB_TRANSFER_NO_DEVICE);
    }

    if (t->type == LIBUSB_TRANSFER_TYPE_CONTROL) {
        constexpr int kSetup = LIBUSB_CONTROL_SETUP_SIZE;
        if (t->length < kSetup) return end(LIBUSB_TRANSFER_ERROR);
        const libusb_control_setup* setup = libusb_control_transfer_get_setup(t);
        const int room = std::min<int>(libusb_le16_to_cpu(setup->wLength), t->length - kSetup);
        const int result =
            chip.Control(dev->generation, setup->bmRequestType, setup->bRequest,
                         libusb_le16_to_cpu(setup->wValue), libusb_le16_to_cpu(setup->wIndex),
                         {libusb_control_transfer_get_data(t), static_cast<std::size_t>(room)});
        if (result < 0) return end(StatusOf(result));
        t->actual_length = result;
        return end(LIBUSB_TRANSFER_COMPLETED);
    }

    if ((t->endpoint & LIBUSB_ENDPOINT_IN) == 0) {
        const int result = chip.BulkOut(dev->generation, t->dev_handle,
                                        {t->buffer, static_cast<std::size_t>(t->length)});
        if (result < 0) return end(StatusOf(result));
        t->actual_length = result;
        return end(LIBUSB_TRANSFER_COMPLETED);
    }

    // Bulk in: only the oldest transfer in flight on the endpoint takes packets; the others wait
    // their turn (and may still time out).
    bool head = true;
    for (TransferState* other : state->ctx->pending) {
        if (other == state) break;
        const libusb_transfer* o = TransferOf(other);
        if (IsBulkIn(o) && o->dev_handle->dev->entry == dev->entry) {
            head = false;
            break;
        }
    }
    if (head) {
        if (!state->started) {
            state->started = true;
            state->from = std::max(state->submitted, dev->entry->lastInEnded);
        }
        const TimePoint limit = state->hasDeadline ? std::min(now, state->deadline) : now;
        for (;;) {
            const auto due = chip.PacketDue(dev->generation, state->from);
            if (!due) return end(LIBUSB_TRANSFER_NO_DEVICE);
            if (*due > limit) {
                next = std::min(next, *due);
                break;
            }
            const std::size_t room = static_cast<std::size_t>(t->length - t->actual_length);
            // Not even room for the status bytes: the chip's packet would overrun the buffer.
            if (room < ChipFifo::kStatusSize) return end(LIBUSB_TRANSFER_OVERFLOW);
            const auto packet = chip.SendPacket(dev->generation, *due, room);
            if (!packet) return end(LIBUSB_TRANSFER_NO_DEVICE);
            std::copy(packet->begin(), packet->end(), t->buffer + t->actual_length);
            t->actual_length += static_cast<int>(packet->size());
            ++dev->entry->inPackets;
            state->from = *due;
            dev->entry->lastInEnded = *due;
            // A short packet ends the transfer, and so does a full buffer.
            if (packet->size() < Ft232r::kMaxPacketSize || t->actual_length >= t->length) {
                if (packet->size() < Ft232r::kMaxPacketSize &&
                    (t->flags & LIBUSB_TRANSFER_SHORT_NOT_OK) && t->actual_length < t->length) {
                    return end(LIBUSB_TRANSFER_ERROR);
                }
                return end(LIBUSB_TRANSFER_COMPLETED);
            }
        }
    }
    if (state->hasDeadline) {
        if (state->deadline <= now) {
            if (head) dev->entry->lastInEnded = state->deadline;
            return end(LIBUSB_TRANSFER_TIMED_OUT);
        }
        next = std::min(next, state->deadline);
    }
    return false;
}

// Every transfer of `ctx` moved on to `now`; the ended ones are taken out of flight and returned.
// g_mutex held.
std::vector<TransferState*> Process(libusb_context* ctx, TimePoint now, TimePoint& next) {
    std::vector<TransferState*> ended;
    for (auto it = ctx->pending.begin(); it != ctx->pending.end();) {
        TransferState* state = *it;
        if (Advance(state, now, next)) {
            libusb_transfer* t = TransferOf(state);
            if (IsBulkIn(t)) ++t->dev_handle->dev->entry->inTransfers;
            state->inFlight = false;
            ended.push_back(state);
            it = ctx->pending.erase(it);
            // Another bulk-in transfer may now be at the head: look again from the start.
            it = ctx->pending.begin();
            continue;
        }
        ++it;
    }
    return ended;
}

void RunCallbacks(const std::vector<TransferState*>& ended) {
    for (TransferState* state : ended) {
        libusb_transfer* t = TransferOf(state);
        const std::uint8_t flags = t->flags;
        if (t->callback) t->callback(t);
        if (flags & LIBUSB_TRANSFER_FREE_TRANSFER) FreeTransfer(t);
    }
}

void SyncDone(libusb_transfer* transfer) { *static_cast<int*>(transfer->user_data) = 1; }

}  // namespace

// --- asynchronous transfers ---

libusb_transfer* AllocTransfer(int isoPackets) {
    if (isoPackets < 0) return nullptr;
    const std::size_t size =
        kStateSpace + sizeof(libusb_transfer) +
        static_cast<std::size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
    void* memory = std::calloc(1, size);
    if (!memory) return nullptr;
    new (memory) TransferState;
    libusb_transfer* t = TransferOf(static_cast<TransferState*>(memory));
    t->num_iso_packets = isoPackets;
    return t;
}

void FreeTransfer(libusb_transfer* transfer) {
    if (!transfer) return;
    if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) && transfer->buffer) {
        std::free(transfer->buffer);
    }
    TransferState* state = StateOf(transfer);
    state->~TransferState();
    std::free(state);
}

int SubmitTransfer(libusb_transfer* transfer) {
    if (!transfer || !transfer->dev_handle || transfer->length < 0) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    libusb_device* dev = transfer->dev_handle->dev;
    if (transfer->type == LIBUSB_TRANSFER_TYPE_BULK) {
        if (transfer->endpoint != Ft232r::kInEndpoint &&
            transfer->endpoint != Ft232r::kOutEndpoint) {
            return LIBUSB_ERROR_NOT_FOUND;
        }
        const int access = ChipOf(dev).BulkAccess(dev->generation, transfer->dev_handle);
        if (access != LIBUSB_SUCCESS) return access;
    } else if (transfer->type != LIBUSB_TRANSFER_TYPE_CONTROL) {
        return LIBUSB_ERROR_NOT_SUPPORTED;
    }
    if (!Current(dev)) return LIBUSB_ERROR_NO_DEVICE;
    TransferState* state = StateOf(transfer);
    {
        std::lock_guard lock(g_mutex);
        if (state->inFlight) return LIBUSB_ERROR_BUSY;
        state->ctx = dev->ctx;
        state->inFlight = true;
        state->cancelled = false;
        state->started = false;
        state->submitted = Clock::now();
        state->hasDeadline = transfer->timeout != 0;
        state->deadline = state->submitted + std::chrono::milliseconds(transfer->timeout);
        transfer->actual_length = 0;
        transfer->status = LIBUSB_TRANSFER_COMPLETED;
        dev->ctx->pending.push_back(state);
    }
    g_cv.notify_all();
    return LIBUSB_SUCCESS;
}

int CancelTransfer(libusb_transfer* transfer) {
    if (!transfer) return LIBUSB_ERROR_INVALID_PARAM;
    {
        std::lock_guard lock(g_mutex);
        TransferState* state = StateOf(transfer);
        if (!state->inFlight) return LIBUSB_ERROR_NOT_FOUND;
        state->cancelled = true;
    }
    g_cv.notify_all();
    return LIBUSB_SUCCESS;
}

int HandleEvents(libusb_context* ctx, TimePoint deadline, int* completed) {
    std::unique_lock lock(g_mutex);
    for (;;) {
        if (completed && *completed) return LIBUSB_SUCCESS;
        const TimePoint now = Clock::now();
        TimePoint next = deadline;
        const std::vector<TransferState*> ended = Process(ctx, now, next);
        if (!ended.empty()) {
            lock.unlock();
            RunCallbacks(ended);
            g_cv.notify_all();
            SignalEventWaiters(ctx);
            return LIBUSB_SUCCESS;
        }
        if (now >= deadline) return LIBUSB_SUCCESS;
        g_cv.wait_until(lock, next);
    }
}

// --- synchronous transfers ---

int SyncTransfer(libusb_device_handle* handle, unsigned char endpoint, unsigned char type,
                 unsigned char* buffer, int length, int* transferred, unsigned int timeout) {
    libusb_transfer* t = AllocTransfer(0);
    if (!t) return LIBUSB_ERROR_NO_MEM;
    int completed = 0;
    t->dev_handle = handle;
    t->endpoint = endpoint;
    t->type = type;
    t->timeout = timeout;
    t->buffer = buffer;
    t->length = length;
    t->callback = SyncDone;
    t->user_data = &completed;
    int result = SubmitTransfer(t);
    if (result < 0) {
        FreeTransfer(t);
        return result;
    }
    while (!completed) {
        if (HandleEvents(handle->dev->ctx, Clock::now() + kDefaultEventWait, &completed) < 0) {
            CancelTransfer(t);
        }
    }
    if (transferred) *transferred = t->actual_length;
    switch (t->status) {
        case LIBUSB_TRANSFER_COMPLETED:
            result = type == LIBUSB_TRANSFER_TYPE_CONTROL ? t->actual_length : 0;
            break;
        case LIBUSB_TRANSFER_TIMED_OUT:
            result = LIBUSB_ERROR_TIMEOUT;
            break;
        case LIBUSB_TRANSFER_STALL:
            result = LIBUSB_ERROR_PIPE;
            break;
        case LIBUSB_TRANSFER_OVERFLOW:
            result = LIBUSB_ERROR_OVERFLOW;
            break;
        case LIBUSB_TRANSFER_NO_DEVICE:
            result = LIBUSB_ERROR_NO_DEVICE;
            break;
        default:
            result = LIBUSB_ERROR_IO;
            break;
    }
    FreeTransfer(t);
    return result;
}

// --- handles ---

void StartCounting(BusEntry& entry) {
    std::lock_guard lock(g_mutex);
    entry.inTransfers = 0;
    entry.inPackets = 0;
}

BulkInCounts CloseTransfers(libusb_device_handle* handle) {
    std::lock_guard lock(g_mutex);
    std::list<TransferState*>& pending = handle->dev->ctx->pending;
    for (auto it = pending.begin(); it != pending.end();) {
        libusb_transfer* t = TransferOf(*it);
        if (t->dev_handle != handle) {
            ++it;
            continue;
        }
        (*it)->inFlight = false;
        t->dev_handle = nullptr;
        it = pending.erase(it);
    }
    return {handle->dev->entry->inTransfers, handle->dev->entry->inPackets};
}

// --- sharing event handling between threads ---

void SignalEventWaiters(libusb_context* ctx) {
    {
        std::lock_guard lock(ctx->waiterLock);
        ++ctx->events;
    }
    ctx->waiterCv.notify_all();
}

int WaitForEvent(libusb_context* ctx, const TimePoint* deadline) {
    std::unique_lock lock(ctx->waiterLock, std::adopt_lock);
    const std::uint64_t seen = ctx->events;
    bool woken = true;
    if (!deadline) {
        ctx->waiterCv.wait(lock, [&] { return ctx->events != seen; });
    } else {
        woken = ctx->waiterCv.wait_until(lock, *deadline, [&] { return ctx->events != seen; });
    }
    lock.release();  // the caller still holds it, as it did before the call
    return woken ? 0 : 1;
}

bool NextTimeout(libusb_context* ctx, TimePoint* earliest) {
    std::lock_guard lock(g_mutex);
    bool any = false;
    *earliest = TimePoint::max();
    for (const TransferState* state : ctx->pending) {
        if (!state->hasDeadline) continue;
        any = true;
        *earliest = std::min(*earliest, state->deadline);
    }
    return any;
}

}  // namespace qrt::sim::usb

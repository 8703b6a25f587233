/*
 * Opens the first device with the given identifiers through libusb and runs bulk transfers on it.
 * Opening creates a context, opens a handle and claims interface 0; the device object then owns
 * context and handle until its destructor. Each transfer is submitted asynchronously, and the
 * calling thread handles libusb events until its callback has run. Meanwhile the transfer is
 * listed by endpoint under a mutex, which lets resetPipe cancel it from another thread.
 */
#include "platform/usb/LibUsbDevice.h"

#include <atomic>
#include <cerrno>
#include <libusb.h>
#include <map>
#include <mutex>

namespace usb {

namespace {

std::error_code systemError(int code) {
    return {code, std::generic_category()};
}

// The system error code of a libusb error.
int errnoOf(int libusbError) {
    switch (libusbError) {
    case LIBUSB_ERROR_IO:
        return EIO;
    case LIBUSB_ERROR_INVALID_PARAM:
        return EINVAL;
    case LIBUSB_ERROR_ACCESS:
        return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return ENODEV;
    case LIBUSB_ERROR_BUSY:
        return EBUSY;
    case LIBUSB_ERROR_TIMEOUT:
        return ETIMEDOUT;
    case LIBUSB_ERROR_OVERFLOW:
        return EOVERFLOW;
    case LIBUSB_ERROR_PIPE:
        return EPIPE;
    case LIBUSB_ERROR_INTERRUPTED:
        return EINTR;
    case LIBUSB_ERROR_NO_MEM:
        return ENOMEM;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return ENOTSUP;
    default:
        return EIO;
    }
}

// Zero stands for a completed transfer, so bulkTransfer can use the result as a condition.
int errnoOfStatus(libusb_transfer_status status) {
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return 0;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return ETIMEDOUT;
    case LIBUSB_TRANSFER_CANCELLED:
        return ECANCELED;
    case LIBUSB_TRANSFER_STALL:
        return EPIPE;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return ENODEV;
    case LIBUSB_TRANSFER_OVERFLOW:
        return EOVERFLOW;
    default:
        return EIO;
    }
}

// Runs inside libusb's event handling, possibly on another thread that is handling events for the
// same context. user_data points to a local variable of bulkTransfer, which therefore must not
// return before this has run.
void LIBUSB_CALL transferDone(libusb_transfer* transfer) {
    *static_cast<int*>(transfer->user_data) = 1;
}

class LibUsbDevice : public Device {
public:
    LibUsbDevice(libusb_context* context, libusb_device_handle* handle)
        : m_context(context), m_handle(handle) {}
    LibUsbDevice(const LibUsbDevice&) = delete;
    LibUsbDevice& operator=(const LibUsbDevice&) = delete;
    ~LibUsbDevice() override {
        // The interface belongs to the handle and the handle to the context, so they are given up
        // in that order.
        libusb_release_interface(m_handle, 0);
        libusb_close(m_handle);
        libusb_exit(m_context);
    }

    TransferResult bulkTransfer(uint8_t endpoint, std::span<uint8_t> data,
                                std::chrono::milliseconds timeout) override {
        libusb_transfer* transfer = libusb_alloc_transfer(0);
        if (!transfer)
            return {systemError(ENOMEM), 0};
        int completed = 0;
        // The time-out passes through unchanged, since libusb also takes 0 as no limit.
        libusb_fill_bulk_transfer(transfer, m_handle, endpoint, data.data(), int(data.size()),
                                  transferDone, &completed, unsigned(timeout.count()));
        {
            const std::lock_guard lock(m_mutex);
            m_inProgress[endpoint] = transfer;
        }
        TransferResult result;
        // A transfer that was not submitted never gets its callback, so waiting for it would not
        // end.
        if (const int submitted = libusb_submit_transfer(transfer); submitted != 0) {
            result.error = systemError(errnoOf(submitted));
        } else {
            while (!completed) {
                // Another thread's event handling may finish this transfer. Passing the flag lets
                // libusb check it under its own lock and return, instead of waiting for an event
                // that has already been handled.
                const int handled = libusb_handle_events_completed(m_context, &completed);
                if (handled != 0 && handled != LIBUSB_ERROR_INTERRUPTED) {
                    // Cancelling is only a request. libusb still uses the transfer, the data
                    // buffer and the flag until the callback runs, so the loop goes on waiting for
                    // it even after event handling has failed.
                    libusb_cancel_transfer(transfer);
                    while (!completed)
                        libusb_handle_events_completed(m_context, &completed);
                }
            }
            if (const int code = errnoOfStatus(transfer->status))
                result.error = systemError(code);
            // Set beside an error too, because a transfer that timed out or was cancelled may have
            // moved some bytes.
            result.transferred = std::size_t(transfer->actual_length);
            if (transfer->status == LIBUSB_TRANSFER_NO_DEVICE)
                m_gone = true;
        }
        {
            // Removed under the lock before it is freed, so that resetPipe, which cancels under
            // the same lock, cannot reach a freed transfer.
            const std::lock_guard lock(m_mutex);
            m_inProgress.erase(endpoint);
        }
        libusb_free_transfer(transfer);
        return result;
    }

    void resetPipe(uint8_t endpoint) override {
        {
            const std::lock_guard lock(m_mutex);
            // Does not wait for the end: the thread inside bulkTransfer sees the cancelled status
            // and returns ECANCELED.
            if (const auto found = m_inProgress.find(endpoint); found != m_inProgress.end())
                libusb_cancel_transfer(found->second);
        }
        // This call blocks, so it is made outside the lock and transfers on other endpoints can
        // start meanwhile.
        if (libusb_clear_halt(m_handle, endpoint) == LIBUSB_ERROR_NO_DEVICE)
            m_gone = true;
    }

    bool connected() const override { return !m_gone; }

private:
    libusb_context* m_context;
    libusb_device_handle* m_handle;
    std::mutex m_mutex;
    // Guarded by m_mutex and holds one entry for an endpoint. It does not own the transfers;
    // bulkTransfer frees them.
    std::map<uint8_t, libusb_transfer*> m_inProgress;
    // Atomic because connected reads it without the mutex. Once true it stays true.
    std::atomic<bool> m_gone{false};
};

// The first device of the list with the identifiers, opened; null when none opens.
libusb_device_handle* openFirst(libusb_context* context, uint16_t vendorId, uint16_t productId,
                                int& failure) {
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    if (count < 0) {
        failure = int(count);
        return nullptr;
    }
    // Remains the result when no listed device matches, and becomes ENODEV for the caller.
    failure = LIBUSB_ERROR_NO_DEVICE;
    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < count && !handle; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0 ||
            descriptor.idVendor != vendorId || descriptor.idProduct != productId)
            continue;
        failure = libusb_open(list[i], &handle);
        break; // the first one listed is the device, whether it opens or not
    }
    // The 1 also drops the list's references to its devices; an open handle keeps a reference of
    // its own.
    libusb_free_device_list(list, 1);
    return handle;
}

} // namespace

std::shared_ptr<Device> openLibUsbDevice(uint16_t vendorId, uint16_t productId,
                                         std::error_code& error) {
    libusb_context* context = nullptr;
    if (const int initialised = libusb_init(&context); initialised != 0) {
        error = systemError(errnoOf(initialised));
        return nullptr;
    }
    int failure = 0;
    libusb_device_handle* handle = openFirst(context, vendorId, productId, failure);
    if (handle) {
        // Set before the claim, because it is the claim that then detaches a kernel driver from
        // the interface. Releasing the interface attaches the driver again.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        failure = libusb_claim_interface(handle, 0);
        if (failure != 0) {
            libusb_close(handle);
            // A failed claim joins the path of a failed open below, where the context is closed
            // and the failure reported.
            handle = nullptr;
        }
    }
    if (!handle) {
        libusb_exit(context);
        error = systemError(errnoOf(failure));
        return nullptr;
    }
    error.clear();
    return std::make_shared<LibUsbDevice>(context, handle);
}

} // namespace usb

/*
 * Implements the payment serial operations with plain POSIX calls. Reads wait on a one-thread
 * pool, while opening and writing run on the calling thread. A pipe polled beside the port lets
 * close and the destructor cut a waiting read short. The background jobs get copies of the
 * descriptors, so the members are touched on the calling side alone.
 */
#pragma once

#include "app/devices/boundary_reader.h"
#include "app/payments/payment_serial_operations.h"

#include <QCoro/QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// A payment serial port straight on a pseudo-terminal, for the long runs of many payments: a
// read returns as soon as bytes arrive and a write goes out at once, instead of waiting behind
// the native port's 100 ms read time-out. The bytes on the line are the same.
namespace mivo::payments {

class PtySerialOperations final : public PaymentSerialOperations {
  public:
    PtySerialOperations() {
        reader_.setMaxThreadCount(1);
        // Non-blocking matters at both ends: the drain in close stops once the pipe is empty, and
        // a wake-up cannot hang on a full one. If there is no pipe, poll skips the -1 and a read
        // ends by its 100 ms limit.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
            wake_[0] = wake_[1] = -1;
        }
    }
    ~PtySerialOperations() override {
        // The order counts: wake the read, wait until its job is done, then close. Closing earlier
        // could leave the job polling a number that the system has given to another file.
        wakeReader();
        reader_.waitForDone();
        closeFd();
        for (const int fd : wake_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // The unnamed number is ignored. Failures are thrown inside the coroutine, so they reach the
    // caller when it awaits the task.
    QCoro::Task<> open(QString port, std::uint32_t) override {
        if (fd_ >= 0) {
            throw devices::NativeCoreError(QStringLiteral("Payment serial port is already open."));
        }
        const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            throw devices::NativeCoreError(QStringLiteral("Cannot open %1.").arg(port));
        }
        // Without raw mode the terminal would echo bytes, translate some of them and hold input
        // back until a line ends.
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);
        fd_ = fd;
        co_return;
    }
    QCoro::Task<QByteArray> read() override {
        const int fd = fd_;
        const int wake = wake_[0];
        QFuture<std::optional<QByteArray>> reading =
            QtConcurrent::run(&reader_, [fd, wake]() -> std::optional<QByteArray> {
                if (fd < 0) {
                    return std::nullopt;
                }
                pollfd entries[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                // Empty bytes mean nothing arrived within 100 ms or a close woke the read, and the
                // caller may ask again; no value means failure and becomes an exception below.
                if (::poll(entries, 2, 100) <= 0 || (entries[1].revents & POLLIN) != 0) {
                    return QByteArray();
                }
                // After a hang-up, bytes may still be waiting; they are read first, and failure is
                // reported once none are left.
                if ((entries[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                    (entries[0].revents & POLLIN) == 0) {
                    return std::nullopt;
                }
                char chunk[4096];
                const ssize_t count = ::read(fd, chunk, sizeof chunk);
                if (count < 0 && errno == EINTR) {
                    return QByteArray();
                }
                if (count <= 0) {
                    return std::nullopt;
                }
                return QByteArray(chunk, count);
            });
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes) {
            throw devices::NativeCoreError(QStringLiteral("Payment serial read failed."));
        }
        co_return *bytes;
    }
    QCoro::Task<> write(QByteArray bytes) override {
        qsizetype done = 0;
        // A write may take part of the bytes: if 6 of 10 go out, the next round sends 4 from
        // offset 6. On a closed port the loop is skipped and the check below throws, unless there
        // was nothing to send.
        while (fd_ >= 0 && done < bytes.size()) {
            const ssize_t count = ::write(fd_, bytes.constData() + done,
                                          static_cast<std::size_t>(bytes.size() - done));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            done += count;
        }
        if (done < bytes.size()) {
            throw devices::NativeCoreError(QStringLiteral("Payment serial write failed."));
        }
        co_return;
    }
    QCoro::Task<> close() override {
        // The drain queues behind the read that this wakes, so once it has finished no earlier
        // read still uses the port. A byte left in the pipe would make later reads return empty at
        // once.
        wakeReader();
        // The reader drops the wake-up byte; the next read polls afresh.
        QFuture<void> draining = QtConcurrent::run(&reader_, [wake = wake_[0]] {
            char drained[16];
            while (::read(wake, drained, sizeof drained) > 0) {
            }
        });
        co_await draining;
        closeFd();
    }
    QCoro::Task<QStringList> ports() override { co_return QStringList{}; }

  private:
    void wakeReader() {
        if (wake_[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
        }
    }
    void closeFd() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Marks the port as closed, so closing again does nothing and open is allowed once
            // more.
            fd_ = -1;
        }
    }

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    QThreadPool reader_; // one thread: a read and the close's drain never overlap
};

} // namespace mivo::payments

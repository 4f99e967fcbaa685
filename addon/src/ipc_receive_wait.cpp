// The stoppable wait of the addon's sockets: nanomsg's receive descriptor polled beside an eventfd.
#include "addon/src/ipc_receive_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "addon/include/nn.h"

namespace ipc {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ < 0) {
        throw nn::exception(errno);
    }
}

StopSignal::~StopSignal() {
    ::close(fd_);
}

void StopSignal::Raise() {
    raised_ = true;
    const uint64_t one = 1;
    // Only fails when the counter is full, and then the descriptor is readable already.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

bool StopSignal::Raised() const {
    return raised_;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Wait WaitForMessage(int receiveFd, const StopSignal& stop, int64_t deadlineMs) {
    for (;;) {
        pollfd fds[] = {{receiveFd, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
        const int64_t leftMs = std::clamp<int64_t>(deadlineMs - NowMs(), 0, INT_MAX);
        const int ready = ::poll(fds, 2, static_cast<int>(leftMs));
        if (ready < 0) {
            // A signal (node's SIGCHLD) cuts the wait short; it goes on with the time left.
            if (errno == EINTR) {
                continue;
            }
            return Wait::Failed;
        }
        if (fds[0].revents != 0) {
            return Wait::Message;
        }
        if (fds[1].revents != 0) {
            return Wait::Stopped;
        }
        if (ready == 0) {
            return Wait::TimedOut;
        }
    }
}

}  // namespace ipc

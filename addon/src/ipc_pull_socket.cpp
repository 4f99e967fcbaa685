// Binding the notification endpoint and receiving one notification at a time, each acknowledged
// before it is handed on. The wait polls nanomsg's receive descriptor beside a stop descriptor, so
// a host that goes away does not wait out the receive time-out.
#include "addon/src/ipc_pull_socket.h"

#include <easylogging++.h>
#include <nanomsg/reqrep.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "addon/src/ipc_endpoint.h"
#include "addon/src/ipc_log_text.h"

namespace {

constexpr char kAck[] = "ACK";

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

IpcPullSocket::IpcPullSocket(const std::string& endpoint, int32_t receiveTimeoutMs)
    : endpoint_(endpoint),
      receiveTimeout_(receiveTimeoutMs),
      socket_(std::make_unique<nn::socket>(AF_SP, NN_REP)) {
    if (nn_setsockopt(socket_->fd(), NN_SOL_SOCKET, NN_RCVTIMEO, &receiveTimeout_, sizeof receiveTimeout_) <
        0) {
        throw nn::exception();
    }
    std::size_t size = sizeof receiveFd_;
    if (nn_getsockopt(socket_->fd(), NN_SOL_SOCKET, NN_RCVFD, &receiveFd_, &size) < 0) {
        throw nn::exception();
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        throw nn::exception(errno);
    }
}

IpcPullSocket::~IpcPullSocket() {
    ::close(stopFd_);
}

void IpcPullSocket::Stop() {
    const uint64_t one = 1;
    // Only fails when the counter is full, and then the descriptor is readable already.
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
}

bool IpcPullSocket::StartPulling() {
    try {
        ipc::checkPathLength(endpoint_);
        if (nn_bind(socket_->fd(), endpoint_.c_str()) < 0) {
            throw nn::exception();
        }
        ipc::restrictSocketFile(endpoint_);
        return true;
    } catch (const nn::exception& e) {
        LOG(ERROR) << "<IpcPullSocket> can't bind: " << e.what();
        return false;
    }
}

IpcPullSocket::Wait IpcPullSocket::WaitForMessage(int64_t deadlineMs) const {
    for (;;) {
        pollfd fds[] = {{receiveFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int64_t leftMs = deadlineMs - nowMs();
        const int ready = ::poll(fds, 2, leftMs > 0 ? static_cast<int>(leftMs) : 0);
        if (ready < 0) {
            // A signal (node's SIGCHLD) cuts the wait short; it goes on with the time left.
            if (errno == EINTR) {
                continue;
            }
            return Wait::Failed;
        }
        // A notification that is there already is taken even after a stop, so it is answered.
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

bool IpcPullSocket::Pull(std::string& text) {
    const int64_t deadlineMs = nowMs() + receiveTimeout_;
    void* data = nullptr;
    int received = -1;
    while (received < 0) {
        switch (WaitForMessage(deadlineMs)) {
            case Wait::Message:
                break;
            case Wait::Failed:
                LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(errno);
                return false;
            case Wait::TimedOut:
            case Wait::Stopped:
                return false;
        }
        received = nn_recv(socket_->fd(), &data, NN_MSG, NN_DONTWAIT);
        if (received < 0) {
            const int err = nn_errno();
            // The descriptor may be readable with nothing left to take; the wait goes on.
            if (err != EAGAIN && err != EINTR) {
                LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(err);
                return false;
            }
        }
    }
    std::string received_text(static_cast<const char*>(data), static_cast<std::size_t>(received));
    nn_freemsg(data);
    LOG(INFO) << "<IpcPullSocket> notification <--- : " << ipc::NotificationLogText(received_text);
    text = std::move(received_text);
    if (socket_->send(kAck, sizeof kAck - 1, 0) < 0) {
        LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(nn_errno());
        return false;
    }
    return true;
}

// Binding the notification endpoint and receiving one notification at a time, each acknowledged
// before it is handed on. The wait polls nanomsg's receive descriptor beside a stop descriptor, so
// a host that goes away does not wait out the receive time-out.
#include "addon/src/ipc_pull_socket.h"

#include <easylogging++.h>
#include <nanomsg/reqrep.h>

#include <cerrno>

#include "addon/src/ipc_endpoint.h"
#include "addon/src/ipc_log_text.h"

namespace {

constexpr char kAck[] = "ACK";

}  // namespace

IpcPullSocket::IpcPullSocket(const std::string& endpoint, int32_t receiveTimeoutMs)
    : endpoint_(endpoint),
      receiveTimeout_(receiveTimeoutMs),
      socket_(std::make_unique<nn::socket>(AF_SP, NN_REP)) {
    if (nn_setsockopt(socket_->fd(), NN_SOL_SOCKET, NN_RCVTIMEO, &receiveTimeout_, sizeof receiveTimeout_) <
        0) {
        throw nn::exception();
    }
    // A result's XML carries its images: a portrait as a reader scans it passes nanomsg's default
    // limit of 1 MiB, and a notification over the limit would be dropped unanswered.
    if (nn_setsockopt(socket_->fd(), NN_SOL_SOCKET, NN_RCVMAXSIZE, &maxReceiveSize_, sizeof maxReceiveSize_) <
        0) {
        throw nn::exception();
    }
    std::size_t size = sizeof receiveFd_;
    if (nn_getsockopt(socket_->fd(), NN_SOL_SOCKET, NN_RCVFD, &receiveFd_, &size) < 0) {
        throw nn::exception();
    }
}

void IpcPullSocket::Stop() {
    stop_.Raise();
}

bool IpcPullSocket::StartPulling(std::string* error) {
    try {
        ipc::checkPathLength(endpoint_);
        if (nn_bind(socket_->fd(), endpoint_.c_str()) < 0) {
            throw nn::exception();
        }
        ipc::restrictSocketFile(endpoint_);
        return true;
    } catch (const nn::exception& e) {
        LOG(ERROR) << "<IpcPullSocket> can't bind: " << e.what();
        if (error != nullptr) {
            *error = e.what();
        }
        return false;
    }
}

bool IpcPullSocket::Pull(nn::message& text) {
    const int64_t deadlineMs = ipc::NowMs() + receiveTimeout_;
    nn::message received;
    int length = -1;
    while (length < 0) {
        // A notification that is there already is taken even after a stop, so it is answered.
        switch (ipc::WaitForMessage(receiveFd_, stop_, deadlineMs)) {
            case ipc::Wait::Message:
                break;
            case ipc::Wait::Failed:
                LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(errno);
                return false;
            case ipc::Wait::TimedOut:
            case ipc::Wait::Stopped:
                return false;
        }
        length = received.receive(socket_->fd(), NN_DONTWAIT);
        if (length < 0) {
            const int err = nn_errno();
            // The descriptor may be readable with nothing left to take; the wait goes on.
            if (err != EAGAIN && err != EINTR) {
                LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(err);
                return false;
            }
        }
    }
    LOG(INFO) << "<IpcPullSocket> notification <--- : " << ipc::NotificationLogText(received.view());
    text = std::move(received);
    if (socket_->send(kAck, sizeof kAck - 1, 0) < 0) {
        LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(nn_errno());
        return false;
    }
    return true;
}

bool IpcPullSocket::Pull(std::string& text) {
    nn::message received;
    if (!Pull(received)) {
        return false;
    }
    text.assign(received.view());
    return true;
}

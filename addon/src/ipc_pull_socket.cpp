// Binding the notification endpoint and receiving one notification at a time, each acknowledged
// before it is handed on.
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

bool IpcPullSocket::Pull(std::string& text) {
    void* data = nullptr;
    const int received = socket_->recv(&data, NN_MSG, 0);
    if (received < 0) {
        const int err = nn_errno();
        if (err != ETIMEDOUT) {
            LOG(ERROR) << "<IpcPullSocket> error: " << nn_strerror(err);
        }
        return false;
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

// The request socket's exchange: connect, send, wait for the reply (stoppable), receive it into a
// nanomsg buffer, shut the endpoint down again, and turn any failure into an error reply.
#include "addon/src/ipc_request_socket.h"

#include <easylogging++.h>
#include <nanomsg/reqrep.h>

#include <cerrno>
#include <limits>

#include "addon/src/ipc_endpoint.h"
#include "addon/src/ipc_log_text.h"

namespace {

void setOption(int s, int option, int32_t value) {
    if (nn_setsockopt(s, NN_SOL_SOCKET, option, &value, sizeof value) < 0) {
        throw nn::exception();
    }
}

// The wait for a reply was stopped.
struct Stopped {};

}  // namespace

IpcRequestSocket::IpcRequestSocket(const std::string& endpoint, int32_t receiveTimeoutMs)
    : endpoint_(endpoint), receiveTimeout_(receiveTimeoutMs), socket_(MakeSocket()) {}

std::unique_ptr<nn::socket> IpcRequestSocket::MakeSocket() const {
    auto socket = std::make_unique<nn::socket>(AF_SP, NN_REQ);
    try {
        setOption(socket->fd(), NN_RCVTIMEO, receiveTimeout_);
        setOption(socket->fd(), NN_RCVMAXSIZE, maxReceiveSize_);
    } catch (const nn::exception& e) {
        LOG(ERROR) << "<IpcRequestSocket> ctor error: " << e.what();
    }
    return socket;
}

void IpcRequestSocket::Stop() {
    stop_.Raise();
}

int IpcRequestSocket::Receive(nn::message& message) {
    const int s = socket_->fd();
    int receiveFd = -1;
    std::size_t size = sizeof receiveFd;
    if (nn_getsockopt(s, NN_SOL_SOCKET, NN_RCVFD, &receiveFd, &size) < 0) {
        throw nn::exception();
    }
    const int64_t deadlineMs =
        receiveTimeout_ < 0 ? std::numeric_limits<int64_t>::max() : ipc::NowMs() + receiveTimeout_;
    for (;;) {
        switch (ipc::WaitForMessage(receiveFd, stop_, deadlineMs)) {
            case ipc::Wait::Message:
                break;
            case ipc::Wait::TimedOut:
                throw nn::exception(ETIMEDOUT);
            case ipc::Wait::Stopped:
                throw Stopped{};
            case ipc::Wait::Failed:
                throw nn::exception(errno);
        }
        const int received = message.receive(s, NN_DONTWAIT);
        // The descriptor may be readable with nothing left to take; the wait goes on.
        if (received >= 0 || (nn_errno() != EAGAIN && nn_errno() != EINTR)) {
            return received;
        }
    }
}

bool IpcRequestSocket::SendRequest(const std::string& request, std::string& reply) {
    std::unique_lock lock(exchangeMutex_);
    if (stop_.Raised()) {
        return false;
    }
    const int s = socket_->fd();
    int endpointId = -1;
    std::string error;
    try {
        ipc::checkPathLength(endpoint_);
        ipc::checkPeerSocket(endpoint_);
        endpointId = nn_connect(s, endpoint_.c_str());
        if (endpointId < 0) {
            throw nn::exception();
        }
        const ipc::RequestLog logged = ipc::DescribeRequest(request);
        LOG(INFO) << "<IpcRequestSocket> request ---> : " << logged.text;
        if (socket_->send(request.data(), request.size(), 0) < 0) {
            throw nn::exception();
        }
        nn::message message;
        if (Receive(message) < 0) {
            throw nn::exception();
        }
        reply.assign(message.data(), message.size());
        LOG(INFO) << "<IpcRequestSocket> response <--- : " << ipc::ReplyLogText(logged, reply);
        const int id = endpointId;
        endpointId = -1;
        if (nn_shutdown(s, id) < 0) {
            throw nn::exception();
        }
        return true;
    } catch (const nn::exception& e) {
        error = e.what();
    } catch (const Stopped&) {
        error = kStoppedText;
    }
    if (endpointId >= 0) {
        nn_shutdown(s, endpointId);
    }
    // A REQ socket keeps an unanswered request and sends it again as soon as it is connected, so
    // the next exchange would deliver this failed one to the service as well. A new socket holds
    // nothing; if none can be made, the old one stays.
    try {
        socket_ = MakeSocket();
    } catch (const nn::exception&) {
    }
    lock.unlock();
    LOG(ERROR) << "<IpcRequestSocket> error: " << error;
    reply = "{\"error\":\"" + ipc::EscapeJsonText(error) + "\"}";
    return true;
}

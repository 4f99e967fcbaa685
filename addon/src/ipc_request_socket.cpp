// The request socket's exchange: connect, send, receive into a nanomsg buffer, shut the endpoint
// down again, and turn any nanomsg failure into an error reply.
#include "addon/src/ipc_request_socket.h"

#include <easylogging++.h>
#include <nanomsg/reqrep.h>

#include "addon/src/ipc_endpoint.h"
#include "addon/src/ipc_log_text.h"

namespace {

void setOption(int s, int option, int32_t value) {
    if (nn_setsockopt(s, NN_SOL_SOCKET, option, &value, sizeof value) < 0) {
        throw nn::exception();
    }
}

// A nanomsg-allocated receive buffer, released with the object.
struct Message {
    void* data = nullptr;
    ~Message() {
        if (data != nullptr) {
            nn_freemsg(data);
        }
    }
};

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

void IpcRequestSocket::SendRequest(const std::string& request, std::string& reply) {
    std::unique_lock lock(exchangeMutex_);
    const int s = socket_->fd();
    int endpointId = -1;
    try {
        ipc::checkPathLength(endpoint_);
        ipc::checkPeerSocket(endpoint_);
        endpointId = nn_connect(s, endpoint_.c_str());
        if (endpointId < 0) {
            throw nn::exception();
        }
        LOG(INFO) << "<IpcRequestSocket> request ---> : " << ipc::RequestLogText(request);
        if (socket_->send(request.data(), request.size(), 0) < 0) {
            throw nn::exception();
        }
        Message message;
        const int received = socket_->recv(&message.data, NN_MSG, 0);
        if (received < 0) {
            throw nn::exception();
        }
        reply.assign(static_cast<const char*>(message.data), static_cast<std::size_t>(received));
        LOG(INFO) << "<IpcRequestSocket> response <--- : " << ipc::ReplyLogText(request, reply);
        const int id = endpointId;
        endpointId = -1;
        if (nn_shutdown(s, id) < 0) {
            throw nn::exception();
        }
    } catch (const nn::exception& e) {
        if (endpointId >= 0) {
            nn_shutdown(s, endpointId);
        }
        // A REQ socket keeps an unanswered request and sends it again as soon as it is connected,
        // so the next exchange would deliver this failed one to the service as well. A new socket
        // holds nothing; if none can be made, the old one stays.
        try {
            socket_ = MakeSocket();
        } catch (const nn::exception&) {
        }
        lock.unlock();
        LOG(ERROR) << "<IpcRequestSocket> error: " << e.what();
        reply = "{\"error\":\"" + ipc::EscapeJsonText(e.what()) + "\"}";
    }
}

// One notification is one whole exchange under the socket's mutex: connect, send, wait for the
// reply, shut the connection down. A client that does not answer within the time-out costs the
// notification, never the caller.
#include "DeviceService/ipc/ipc_push_socket.h"

#include <nanomsg/reqrep.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include <easylogging++.h>

#include "DeviceService/ipc/log_text.h"

namespace {

// The client's answer, like the notification itself, goes into the log escaped, on its one line.
std::string logText(std::string_view text) {
    std::string shown;
    paravon::AppendLogText(shown, text);
    return shown;
}

std::unique_ptr<nn::socket> makeSocket(int receiveTimeoutMs) {
    auto socket = std::make_unique<nn::socket>(AF_SP, NN_REQ);
    socket->setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &receiveTimeoutMs, sizeof receiveTimeoutMs);
    // A request socket sends its request again on the same connection each time its resend
    // interval (a minute unless set) passes unanswered, and the client would take the copy for a
    // second notification. Each exchange ends within the receive time-out, and a socket whose
    // request went unanswered is replaced, so no copy is ever due.
    const int resendIntervalMs = IpcPushSocket::kResendIntervalMs;
    socket->setsockopt(NN_REQ, NN_REQ_RESEND_IVL, &resendIntervalMs, sizeof resendIntervalMs);
    const int sendBufferBytes = IpcPushSocket::kSendBufferBytes;
    socket->setsockopt(NN_SOL_SOCKET, NN_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
    return socket;
}

}  // namespace

IpcPushSocket::IpcPushSocket(std::string endpoint, int receiveTimeoutMs)
    : endpoint_(std::move(endpoint)),
      receiveTimeoutMs_(receiveTimeoutMs),
      socket_(makeSocket(receiveTimeoutMs)) {}

void IpcPushSocket::SetLogFilter(LogFilter filter) {
    logFilter_ = std::move(filter);
}

void IpcPushSocket::Renew() {
    socket_.reset();
    try {
        socket_ = makeSocket(receiveTimeoutMs_);
    } catch (const nn::exception& e) {
        LOG(ERROR) << "<IpcPushSocket> error: " << e.what();
    }
}

void IpcPushSocket::Push(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!socket_) {
        Renew();
        if (!socket_) {
            return;
        }
    }
    int endpointId = -1;
    // Whether the request was answered; any other outcome leaves it pending in the socket.
    bool answered = false;
    try {
        endpointId = socket_->connect(endpoint_.c_str());
        LOG(INFO) << "<IpcPushSocket> notification ---> : " << logText(logFilter_ ? logFilter_(text) : text);
        if (socket_->send(text.data(), text.size(), 0) < 0) {
            LOG(ERROR) << "<IpcPushSocket> send() returned: " << -1;
        } else {
            nn::message reply;
            int length = -1;
            try {
                length = socket_->recv(reply.slot(), NN_MSG, 0);
            } catch (const nn::exception& e) {
                if (e.num() != ETIMEDOUT) {
                    throw;
                }
            }
            if (length >= 0) {
                answered = true;
                LOG(INFO) << "<IpcPushSocket> <--- "
                          << logText(std::string_view(reply.bytes(), static_cast<std::size_t>(length)));
            } else {
                LOG(ERROR) << "<IpcPushSocket> recv2() returned: " << -1;
                LOG(ERROR) << "Can't confirm that PUSH notification was processed";
                LOG(ERROR) << "Aborting notification...";
            }
        }
    } catch (const nn::exception& e) {
        LOG(ERROR) << "<IpcPushSocket> error: " << e.what();
    }
    if (endpointId >= 0) {
        try {
            socket_->shutdown(endpointId);
        } catch (const nn::exception& e) {
            LOG(ERROR) << "<IpcPushSocket> error: " << e.what();
        }
    }
    if (!answered) {
        Renew();
    }
}

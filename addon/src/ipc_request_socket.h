// The addon's request socket: one nanomsg REQ socket that carries each request text to the
// service's request/reply endpoint and brings the reply back, connecting afresh for every exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "addon/include/nn.h"

class IpcRequestSocket {
public:
    static constexpr int32_t kReceiveTimeoutMs = 30000;

    // Creates the socket and sets its options; it does not connect. Tests pass a shorter time-out.
    explicit IpcRequestSocket(const std::string& endpoint, int32_t receiveTimeoutMs = kReceiveTimeoutMs);

    // One synchronous exchange. `reply` always receives the service's reply or an error reply
    // {"error":"<text>"}; nanomsg failures never leave as exceptions.
    void SendRequest(const std::string& request, std::string& reply);

private:
    // A REQ socket with the receive time-out and size limit set; a failing option is logged.
    std::unique_ptr<nn::socket> MakeSocket() const;

    std::string endpoint_;
    int32_t receiveTimeout_;
    int32_t maxReceiveSize_ = -1;
    // Held for the whole of one exchange: connect, send, receive, shutdown.
    std::mutex exchangeMutex_;
    std::unique_ptr<nn::socket> socket_;
};

// The addon's request socket: one nanomsg REQ socket that carries each request text to the
// service's request/reply endpoint and brings the reply back, connecting afresh for every exchange.
// Its wait for the reply can be stopped from another thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "addon/include/nn.h"
#include "addon/src/ipc_receive_wait.h"

class IpcRequestSocket {
public:
    static constexpr int32_t kReceiveTimeoutMs = 30000;
    // The error text of a request whose wait for the reply was stopped: the connection was closed
    // or replaced, its JavaScript environment ended or the process exits.
    static constexpr char kStoppedText[] = "Connection closed while waiting for the reply";

    // Creates the socket and sets its options; it does not connect. Tests pass a shorter time-out.
    explicit IpcRequestSocket(const std::string& endpoint, int32_t receiveTimeoutMs = kReceiveTimeoutMs);

    // One synchronous exchange. `reply` receives the service's reply or an error reply
    // {"error":"<text>"}; nanomsg failures never leave as exceptions. False, with nothing sent and
    // `reply` untouched, once the socket is stopped.
    bool SendRequest(const std::string& request, std::string& reply);

    // Any thread: the exchange under way ends at once with the stopped error; no later one sends.
    void Stop();

private:
    // A REQ socket with the receive time-out and size limit set; a failing option is logged.
    std::unique_ptr<nn::socket> MakeSocket() const;
    // Waits for the reply of the request just sent, until the time-out or a stop.
    int Receive(nn::message& message);

    std::string endpoint_;
    int32_t receiveTimeout_;
    int32_t maxReceiveSize_ = -1;
    ipc::StopSignal stop_;
    // Held for the whole of one exchange: connect, send, receive, shutdown. Guards socket_.
    std::mutex exchangeMutex_;
    std::unique_ptr<nn::socket> socket_;
};

// The addon's notification socket. Despite its name it is a nanomsg REP socket: the service
// connects to it to push notifications, and every notification is answered "ACK".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "addon/include/nn.h"

class IpcPullSocket {
public:
    static constexpr int32_t kReceiveTimeoutMs = 5000;

    // Creates the socket and sets its receive time-out; throws nn::exception on failure. It does
    // not bind. Tests pass a shorter time-out.
    explicit IpcPullSocket(const std::string& endpoint, int32_t receiveTimeoutMs = kReceiveTimeoutMs);

    // Binds the endpoint; false (and a log line) when that fails.
    bool StartPulling();

    // Waits up to the receive time-out for one notification; true with `text` set when one came
    // and was answered "ACK".
    bool Pull(std::string& text);

private:
    std::string endpoint_;
    int32_t receiveTimeout_;
    std::unique_ptr<nn::socket> socket_;
};

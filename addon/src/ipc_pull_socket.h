// The addon's notification socket. Despite its name it is a nanomsg REP socket: the service
// connects to it to push notifications, and every notification is answered "ACK".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "addon/include/nn.h"
#include "addon/src/ipc_receive_wait.h"

class IpcPullSocket {
public:
    static constexpr int32_t kReceiveTimeoutMs = 5000;

    // Creates the socket and sets its receive time-out and its size limit (none); throws
    // nn::exception on failure. It does not bind. Tests pass a shorter time-out.
    explicit IpcPullSocket(const std::string& endpoint, int32_t receiveTimeoutMs = kReceiveTimeoutMs);
    IpcPullSocket(const IpcPullSocket&) = delete;
    IpcPullSocket& operator=(const IpcPullSocket&) = delete;

    // Binds the endpoint; false (and a log line) when that fails, with the reason's text in
    // `error` when one is given.
    bool StartPulling(std::string* error = nullptr);

    // Waits up to the receive time-out for one notification; true with `text` set when one came
    // and was answered "ACK". The text stays in the buffer nanomsg received it into, which `text`
    // now owns: a notification of megabytes is not copied on its way to JavaScript. Once the socket
    // is stopped it waits no more: a notification that is already there is still taken and
    // answered, else it returns false at once.
    bool Pull(nn::message& text);
    // As above, with the text copied into a string of its own.
    bool Pull(std::string& text);

    // Any thread: ends the wait of the Pull under way, and of every later one, at once.
    void Stop();

private:
    std::string endpoint_;
    int32_t receiveTimeout_;
    // Notifications of any size, as the request socket takes replies of any size.
    int32_t maxReceiveSize_ = -1;
    std::unique_ptr<nn::socket> socket_;
    // nanomsg's descriptor that is readable while a message can be received (NN_RCVFD).
    int receiveFd_ = -1;
    ipc::StopSignal stop_;
};

// The service's sending end of the notification channel: a nanomsg request socket that, for each
// notification, connects to the client's ipc:// endpoint, sends the text, waits for the client's
// acknowledgement and disconnects. No connection is kept between notifications.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "DeviceService/ipc/nn.h"

class IpcPushSocket {
public:
    // What the notification log line shows of a text, so the owner can keep personal data out of
    // the log without the socket knowing the message format. The socket escapes what it is given,
    // as it does the client's answer, so one notification stays one line.
    using LogFilter = std::function<std::string(const std::string& text)>;

    static constexpr int kReceiveTimeoutMs = 10000;
    // The request socket's resend interval: beyond any receive time-out, so a notification goes out
    // once on its connection.
    static constexpr int kResendIntervalMs = std::numeric_limits<int>::max();
    // The kernel's send buffer of the connection, as the reply socket's: a result's XML of megabytes
    // leaves in a few large writes.
    static constexpr int kSendBufferBytes = 1 << 20;

    // Creates the socket and sets its receive time-out; connects nowhere yet. Throws nn::exception
    // when the socket cannot be created or set up.
    explicit IpcPushSocket(std::string endpoint, int receiveTimeoutMs = kReceiveTimeoutMs);
    ~IpcPushSocket() = default;
    IpcPushSocket(const IpcPushSocket&) = delete;
    IpcPushSocket& operator=(const IpcPushSocket&) = delete;

    // Set before the first Push.
    void SetLogFilter(LogFilter filter);

    // Sends one notification and waits, at most the receive time-out, for its acknowledgement.
    // Failures are logged, never reported: an unacknowledged notification is lost. Any thread may
    // call; whole exchanges never interleave.
    void Push(const std::string& text);

private:
    // Tests read the options of the socket in use.
    friend struct IpcPushSocketInspector;

    // A fresh socket in place of one that may still hold an unanswered request, which nanomsg
    // would otherwise deliver on the next connection.
    void Renew();

    std::string endpoint_;
    int receiveTimeoutMs_;
    LogFilter logFilter_;
    // Held for each whole Push; guards socket_.
    std::mutex mutex_;
    // Empty only when a renewal failed; the next Push tries again.
    std::unique_ptr<nn::socket> socket_;
};

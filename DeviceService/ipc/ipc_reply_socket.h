// The service's server end of the command protocol: a nanomsg reply socket bound to a local
// ipc:// endpoint. It receives one request at a time, hands it to a handler on the calling thread
// and sends the handler's reply back. Requests and replies are byte strings; it knows no JSON.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "DeviceService/ipc/log_text.h"
#include "DeviceService/ipc/nn.h"

class IpcReplySocket {
public:
    // Fills the reply; true to have it sent, false to leave the request unanswered.
    using Handler = std::function<bool(const std::string& request, std::string& reply)>;

    // What a request or reply log line shows of the text. Texts are shown escaped, so that one
    // request or reply stays one line (see log_text.h).
    using LogShow = paravon::LogShow;
    // Lets the owner keep secrets out of the log lines without the socket knowing the protocol.
    using LogFilter = std::function<LogShow(const std::string& text, std::string& replacement)>;

    static constexpr int kReceiveTimeoutMs = 10000;
    // The reply text is kept from one request to the next, so that a reply of megabytes (an image,
    // a result's XML) is written into memory the one before used: a fresh buffer costs a first
    // touch of each of its pages. One that grew past this size is let go once sent, so that a
    // single giant reply does not hold its memory for good.
    static constexpr std::size_t kKeptReplyCapacity = std::size_t{16} << 20;
    // The kernel's send buffer of a connection (SO_SNDBUF, which the system caps at
    // net.core.wmem_max): a reply of megabytes then leaves in a few large writes rather than in
    // many of nanomsg's default 128 KiB.
    static constexpr int kSendBufferBytes = 1 << 20;

    // Creates the socket and sets its options; does not bind. Throws nn::exception when the
    // socket itself cannot be created.
    explicit IpcReplySocket(std::string endpoint, int receiveTimeoutMs = kReceiveTimeoutMs);
    ~IpcReplySocket() = default;
    IpcReplySocket(const IpcReplySocket&) = delete;
    IpcReplySocket& operator=(const IpcReplySocket&) = delete;

    // Set before StartListening. The reply filter runs right after the handler of that request.
    void SetLogFilters(LogFilter request, LogFilter reply);

    // Binds the endpoint (the socket file gets mode 0660) and serves requests one after another, on
    // the calling thread, which alone uses the kept reply. The handler gets the reply empty. Returns
    // false at once when the endpoint cannot be bound, true after Stop.
    bool StartListening(const Handler& handler);

    // Ends StartListening after the pass under way, at the latest one receive time-out from now.
    // Any thread may call it.
    void Stop() { stop_ = true; }

private:
    void LogRequest(const std::string& request);
    void LogReply(const std::string& reply);

    std::string endpoint_;
    nn::socket socket_;
    LogFilter requestFilter_;
    LogFilter replyFilter_;
    std::atomic<bool> stop_{false};
};

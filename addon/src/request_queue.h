// The requests of one connection, sent over its request socket one at a time, in the order they
// were made, by a thread of the queue's own. Asynchronous callers are handed their reply on that
// thread; a synchronous caller, which waits for its reply anyway, sends in its turn itself when
// nothing is before it. No other thread (libuv's pool, a library's) ever waits for the service.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "addon/src/ipc_request_socket.h"

class RequestQueue {
public:
    // The reply of a request that was never sent because its connection was closed first; the
    // same text a request gets when there is no connection at all.
    static constexpr char kNotSentReply[] = "{\"error\": \"Call 'initialize()' first\"}";
    using Completion = std::function<void(std::string reply)>;

    explicit RequestQueue(std::unique_ptr<IpcRequestSocket> socket);
    // Stops and waits for the queue's thread, which answers whatever is left first.
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    // Any thread: queues one request. `done` receives its reply on the queue's thread, or at once
    // on the calling thread once the queue's thread has ended.
    void Submit(std::string request, Completion done);

    // Any thread: sends one request behind those before it and waits for its reply.
    std::string Send(std::string request);

    // Any thread: every request not sent yet, and every one made from now on, is answered
    // kNotSentReply without being sent; the request under way still waits for its reply.
    void StopSending();

    // Any thread: as StopSending, and the request under way ends at once with the request socket's
    // stopped error.
    void Stop();

private:
    struct Entry {
        std::string request;
        Completion done;
    };

    void Run();
    // Send's road when requests are queued or under way: queued behind them, and waited for.
    std::string SendInTurn(std::string request);

    std::unique_ptr<IpcRequestSocket> socket_;
    // Guards entries_, sending_, stopped_ and finished_; never held while sending or while a
    // completion runs.
    std::mutex mutex_;
    std::condition_variable wake_;
    // Not bounded, and never waited on for room: it is the program's own backlog, filled by its own
    // calls (the asynchronous ones on the JavaScript thread, which must not stall, as its event loop
    // delivers the replies that empty it), and every entry is a request the program made and holds
    // a callback for. A synchronous caller adds at most itself.
    std::deque<Entry> entries_;
    // A request is under way, on the queue's thread or on the thread of a Send that found the queue
    // idle; the next one waits for it.
    bool sending_ = false;
    bool stopped_ = false;
    // The thread has answered everything after a stop and ended.
    bool finished_ = false;
    // Started last, once everything it uses exists.
    std::thread thread_;
};

// The addon's connection to the service: it owns the request queue (with the request socket and
// the thread that sends) and the notification socket, and runs the notification thread whose texts
// are handed to the JavaScript thread and passed to the JavaScript callback there.
#pragma once

#include <node_api.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "addon/src/ipc_pull_socket.h"
#include "addon/src/request_queue.h"

class ParavonHost;

// One loaded copy of the module's way to its JavaScript thread for notifications. Node.js makes a
// copy (a napi_env of its own) at every load, a second `require` in the same thread after its cache
// entry was cleared included; the copy that sets the callback is the one whose hand-off delivers.
// Used on the JavaScript thread only; the notification thread signals `wake` through the host.
struct NotificationChannel {
    napi_env env = nullptr;
    // Made unreferenced when the copy is loaded: it keeps the event loop alive only while it
    // delivers a host's notifications and the copy can still be reached (see KeepAlive).
    napi_threadsafe_function wake = nullptr;
    // The host whose notifications this copy delivers, and the count of its changes, by which a
    // delivery sees that its host went, even when a new one took the same address.
    ParavonHost* host = nullptr;
    uint64_t hostChanges = 0;
    // The copy's exports and functions are not all collected yet: the application can still close
    // the connection through it.
    bool reachable = true;

    void SetHost(ParavonHost* next);
    void Unreachable();

private:
    // The hand-off holds the event loop while the copy delivers and can be reached, so a process
    // with a callback set stays alive until close, and one whose copy was dropped does not.
    void KeepAlive();
    bool holding_ = false;
};

class ParavonHost {
public:
    static constexpr char kDefaultRequestEndpoint[] = "ipc:///tmp/quorvex_reqrep.ipc";
    static constexpr char kDefaultNotificationEndpoint[] = "ipc:///tmp/quorvex_notification.ipc";
    // The most texts that wait for the JavaScript thread. The service sends one notification at a
    // time and waits for each acknowledgement, a reading makes a few dozen, and a JavaScript thread
    // that gets back to its event loop now and then takes them all at its next turn: only one that
    // stays busy while the service floods it meets this, and a few thousand short texts are little
    // memory. A full queue is not pulled from (so not acknowledged): the service waits meanwhile.
    static constexpr std::size_t kMaxQueuedNotifications = 4096;
    // The most bytes of text that wait for the JavaScript thread, as notifications have no size
    // limit: a result's XML with a page image in it is some 25 MB. A text of any size is still
    // taken when nothing waits, so this only paces the service to the JavaScript thread.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t{64} << 20;
    // How long the notification thread waits for room before it takes the next notification anyway.
    // Below the service's wait for an acknowledgement (10 s), so the notification it is sending
    // meanwhile is still acknowledged in time rather than given up by the service; and bounded, so
    // a JavaScript thread that itself waits for the service (a synchronous request) and the service
    // that waits for an acknowledgement never wait for each other for good.
    static constexpr std::chrono::milliseconds kRoomWait{8000};

    // An empty endpoint text selects its default. Socket failures propagate.
    ParavonHost(const std::string& requestEndpoint, const std::string& notificationEndpoint);
    // On the JavaScript thread, once no other thread uses the host.
    ~ParavonHost();
    ParavonHost(const ParavonHost&) = delete;
    ParavonHost& operator=(const ParavonHost&) = delete;

    // Any thread: waits for the reply, in its turn behind the requests made before it.
    void SendRequest(const std::string& request, std::string& reply);
    // Any thread: queues the request behind those made before it; `done` receives the reply on the
    // queue's thread.
    void SendRequestAsync(std::string request, RequestQueue::Completion done);
    // Any thread: ends the wait of the request under way and sends nothing more (see RequestQueue).
    void StopRequests();
    // Any thread: sends nothing more; the request under way still waits for its reply.
    void StopSending();

    // On the JavaScript thread of `channel`'s copy: binds the notification endpoint unless it is
    // bound already, then stores the callback (only a function is ever called) and delivers
    // through `channel` from now on. A bind that fails changes nothing: false, with the text of
    // the error reply in `error`.
    bool SetCallback(NotificationChannel& channel, napi_value callback, std::string& error);

    // At process exit, after the JavaScript environment is gone: the host must not touch any of
    // its JavaScript resources any more, only stop its threads and close its sockets.
    void DetachFromJavaScript();

    // The hand-off's call on the JavaScript thread whenever the notification thread signalled;
    // `context` is the NotificationChannel it was made for.
    static void OnNotification(napi_env env, napi_value unused, void* context, void* data);

private:
    void NotificationThread();
    // Waits, at most kRoomWait, until the queue has room, the host stops or the JavaScript side is
    // gone; only queueMutex_ is held meanwhile.
    void WaitForRoom();
    // Calls the callback, if it is a function, with one text. False when the environment can run
    // no JavaScript any more.
    bool Deliver(napi_env env, std::string_view text);
    void ReleaseJavaScriptResources();

    std::string requestEndpoint_;
    std::string notificationEndpoint_;
    // Sends the requests one at a time, in order, on its own thread.
    std::unique_ptr<RequestQueue> requests_;
    std::unique_ptr<IpcPullSocket> notificationSocket_;
    bool bound_ = false;

    // JavaScript-thread state: the copy that delivers (its environment made the callback) and the
    // callback (a function, or nothing).
    NotificationChannel* channel_ = nullptr;
    napi_ref callback_ = nullptr;

    // Guards running_.
    std::mutex runningMutex_;
    bool running_ = false;
    std::thread notificationThread_;

    // Guards queue_, queuedBytes_, wake_, detached_ and stopping_.
    std::mutex queueMutex_;
    // At most kMaxQueuedNotifications, and kMaxQueuedBytes but for the last one taken, but for
    // those taken after a wait for room ran out. Each text in the buffer nanomsg received it into.
    std::deque<nn::message> queue_;
    // The sizes of the texts in queue_, added up.
    std::size_t queuedBytes_ = 0;
    // Signalled whenever texts are taken from queue_, and when the host stops or is detached.
    std::condition_variable room_;
    // The delivering copy's hand-off, which the notification thread signals.
    napi_threadsafe_function wake_ = nullptr;
    bool detached_ = false;
    // The host is being destroyed: the notification thread no longer waits for room.
    bool stopping_ = false;
};

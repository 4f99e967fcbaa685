// The addon's connection to the service: it owns the request queue (with the request socket and
// the thread that sends) and the notification socket, and runs the notification thread whose texts
// are handed to the JavaScript thread and passed to the JavaScript callback there.
#pragma once

#include <node_api.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "addon/src/ipc_pull_socket.h"
#include "addon/src/request_queue.h"

class ParavonHost {
public:
    static constexpr char kDefaultRequestEndpoint[] = "ipc:///tmp/quorvex_reqrep.ipc";
    static constexpr char kDefaultNotificationEndpoint[] = "ipc:///tmp/quorvex_notification.ipc";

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

    // On the JavaScript thread: stores the callback (only a function is ever called) and starts
    // receiving notifications once the notification endpoint is bound.
    void SetCallback(napi_env env, napi_value callback);

    // At process exit, after the JavaScript environment is gone: the host must not touch any of
    // its JavaScript resources any more, only stop its threads and close its sockets.
    void DetachFromJavaScript();

private:
    void NotificationThread();
    // Runs on the JavaScript thread whenever the notification thread signalled.
    static void OnNotification(napi_env env, napi_value unused, void* context, void* data);
    // Calls the callback, if it is a function, with one text. False when the environment can run
    // no JavaScript any more.
    bool Deliver(napi_env env, const std::string& text);
    // The environment is being torn down while this host still listens.
    static void OnEnvironmentCleanup(void* host);
    void ReleaseJavaScriptResources();

    std::string requestEndpoint_;
    std::string notificationEndpoint_;
    // Sends the requests one at a time, in order, on its own thread.
    std::unique_ptr<RequestQueue> requests_;
    std::unique_ptr<IpcPullSocket> notificationSocket_;

    // JavaScript-thread state: the environment, the callback (a function, or nothing) and the
    // signal that wakes the JavaScript thread.
    napi_env env_ = nullptr;
    napi_ref callback_ = nullptr;
    napi_threadsafe_function async_ = nullptr;

    // Guards running_.
    std::mutex runningMutex_;
    bool running_ = false;
    std::thread notificationThread_;

    // Guards queue_, detached_ and the signalling of async_.
    std::mutex queueMutex_;
    std::deque<std::string> queue_;
    bool detached_ = false;
};

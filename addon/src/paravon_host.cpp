// The host object: requests through its queue, the notification thread's receive loop, and the
// delivery of queued notifications to the JavaScript callback on the JavaScript thread.
#include "addon/src/paravon_host.h"

#include <cstdint>
#include <utility>

#include "addon/src/js_callback.h"

namespace {

// The host whose callback is set; the JavaScript-thread delivery reaches its queue only through
// this pointer. Read and written on the JavaScript thread only, like the count of its changes, by
// which a delivery sees that its host went, even when a new one took the same address.
ParavonHost* _this = nullptr;
uint64_t _thisChanges = 0;

void setThis(ParavonHost* host) {
    if (_this != host) {
        _this = host;
        ++_thisChanges;
    }
}

}  // namespace

ParavonHost::ParavonHost(const std::string& requestEndpoint, const std::string& notificationEndpoint)
    : requestEndpoint_(requestEndpoint.empty() ? kDefaultRequestEndpoint : requestEndpoint),
      notificationEndpoint_(notificationEndpoint.empty() ? kDefaultNotificationEndpoint
                                                         : notificationEndpoint),
      requests_(std::make_unique<RequestQueue>(std::make_unique<IpcRequestSocket>(requestEndpoint_))),
      notificationSocket_(std::make_unique<IpcPullSocket>(notificationEndpoint_)) {}

ParavonHost::~ParavonHost() {
    {
        std::lock_guard lock(runningMutex_);
        running_ = false;
    }
    // Both threads' waits end now rather than at their receive time-outs.
    requests_->Stop();
    notificationSocket_->Stop();
    if (notificationThread_.joinable()) {
        notificationThread_.join();
    }
    // The requests still queued are answered (not sent) before the queue's thread ends.
    requests_.reset();
    ReleaseJavaScriptResources();
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
    }
    notificationSocket_.reset();
}

void ParavonHost::ReleaseJavaScriptResources() {
    bool wasDetached;
    {
        // From here on the notification thread no longer signals.
        std::lock_guard lock(queueMutex_);
        wasDetached = detached_;
        detached_ = true;
    }
    if (!wasDetached && env_ != nullptr) {
        if (async_ != nullptr) {
            napi_remove_env_cleanup_hook(env_, OnEnvironmentCleanup, this);
            // Aborting drops whatever signal is still pending; the queue is dropped with the host.
            napi_release_threadsafe_function(async_, napi_tsfn_abort);
        }
        if (callback_ != nullptr) {
            napi_delete_reference(env_, callback_);
        }
    }
    async_ = nullptr;
    callback_ = nullptr;
    if (_this == this) {
        setThis(nullptr);
    }
}

void ParavonHost::OnEnvironmentCleanup(void* host) {
    static_cast<ParavonHost*>(host)->ReleaseJavaScriptResources();
}

void ParavonHost::DetachFromJavaScript() {
    std::lock_guard lock(queueMutex_);
    detached_ = true;
}

void ParavonHost::SendRequest(const std::string& request, std::string& reply) {
    reply = requests_->Send(request);
}

void ParavonHost::SendRequestAsync(std::string request, RequestQueue::Completion done) {
    requests_->Submit(std::move(request), std::move(done));
}

void ParavonHost::StopRequests() {
    requests_->Stop();
}

void ParavonHost::SetCallback(napi_env env, napi_value callback) {
    setThis(this);
    env_ = env;
    if (async_ == nullptr) {
        napi_value name;
        napi_create_string_utf8(env, "paravon notification", NAPI_AUTO_LENGTH, &name);
        if (napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, nullptr,
                                            OnNotification, &async_) != napi_ok) {
            async_ = nullptr;
        } else {
            // Added after the signal exists, so it runs before Node's own clean-up of that signal.
            napi_add_env_cleanup_hook(env, OnEnvironmentCleanup, this);
        }
    }
    if (callback_ != nullptr) {
        napi_delete_reference(env, callback_);
        callback_ = nullptr;
    }
    napi_valuetype type = napi_undefined;
    if (napi_typeof(env, callback, &type) == napi_ok && type == napi_function) {
        napi_create_reference(env, callback, 1, &callback_);
    }
    {
        std::lock_guard lock(runningMutex_);
        running_ = true;
    }
    if (!notificationSocket_->StartPulling()) {
        return;
    }
    if (!notificationThread_.joinable()) {
        notificationThread_ = std::thread(&ParavonHost::NotificationThread, this);
    }
}

void ParavonHost::NotificationThread() {
    bool running = true;
    while (running) {
        {
            std::lock_guard lock(runningMutex_);
            running = running_;
        }
        std::string text;
        if (!notificationSocket_->Pull(text)) {
            continue;
        }
        std::lock_guard lock(queueMutex_);
        queue_.push_back(std::move(text));
        if (!detached_ && async_ != nullptr) {
            napi_call_threadsafe_function(async_, nullptr, napi_tsfn_nonblocking);
        }
    }
}

void ParavonHost::OnNotification(napi_env env, napi_value, void*, void*) {
    // A signal still queued when the host let go of it arrives without an environment.
    if (env == nullptr || _this == nullptr) {
        return;
    }
    ParavonHost* host = _this;
    const uint64_t changes = _thisChanges;
    std::deque<std::string> texts;
    {
        std::lock_guard lock(host->queueMutex_);
        // Signals may be folded together, so every call empties the whole queue.
        texts.swap(host->queue_);
    }
    for (const auto& text : texts) {
        // The callback (or a handler of what it threw) may have closed or replaced the host.
        if (_thisChanges != changes) {
            return;
        }
        napi_handle_scope scope;
        if (napi_open_handle_scope(env, &scope) != napi_ok) {
            return;
        }
        const bool delivered = host->Deliver(env, text);
        napi_close_handle_scope(env, scope);
        if (!delivered) {
            return;
        }
    }
}

bool ParavonHost::Deliver(napi_env env, const std::string& text) {
    napi_value callback = nullptr;
    napi_value argument;
    if (callback_ == nullptr || napi_get_reference_value(env, callback_, &callback) != napi_ok ||
        callback == nullptr ||
        napi_create_string_utf8(env, text.c_str(), NAPI_AUTO_LENGTH, &argument) != napi_ok) {
        return true;
    }
    // What it throws is reported as uncaught at once, so the texts after it are still delivered.
    return paravon::CallJavaScript(env, callback, argument);
}

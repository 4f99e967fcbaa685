// The host object: requests through its queue, the notification thread's receive loop, and the
// delivery of queued notifications to the JavaScript callback on the JavaScript thread, through the
// hand-off of the loaded copy of the module that set the callback.
#include "addon/src/paravon_host.h"

#include <easylogging++.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "addon/src/js_callback.h"

void NotificationChannel::SetHost(ParavonHost* next) {
    if (host != next) {
        host = next;
        ++hostChanges;
    }
    KeepAlive();
}

void NotificationChannel::Unreachable() {
    reachable = false;
    KeepAlive();
}

void NotificationChannel::KeepAlive() {
    const bool hold = host != nullptr && reachable;
    if (hold == holding_) {
        return;
    }
    holding_ = hold;
    if (hold) {
        napi_ref_threadsafe_function(env, wake);
    } else {
        napi_unref_threadsafe_function(env, wake);
    }
}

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
    {
        // Nobody drains the queue any more: a wait for room ends now.
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    room_.notify_all();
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
        queuedBytes_ = 0;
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
        wake_ = nullptr;
    }
    if (!wasDetached && channel_ != nullptr) {
        if (callback_ != nullptr) {
            napi_delete_reference(channel_->env, callback_);
        }
        // Signals still pending in its hand-off find no host and deliver nothing; what is queued
        // is dropped with the host.
        channel_->SetHost(nullptr);
    }
    callback_ = nullptr;
    channel_ = nullptr;
}

void ParavonHost::DetachFromJavaScript() {
    {
        std::lock_guard lock(queueMutex_);
        detached_ = true;
    }
    room_.notify_all();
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

void ParavonHost::StopSending() {
    requests_->StopSending();
}

bool ParavonHost::SetCallback(NotificationChannel& channel, napi_value callback, std::string& error) {
    // Bound once: a later call only replaces the callback. A failed bind is tried again by the
    // next call, as the endpoint's holder may have let go of it by then.
    if (!bound_) {
        std::string reason;
        if (!notificationSocket_->StartPulling(&reason)) {
            error = "Cannot bind the notification endpoint " + notificationEndpoint_ + ": " + reason;
            return false;
        }
        bound_ = true;
        {
            std::lock_guard lock(runningMutex_);
            running_ = true;
        }
        notificationThread_ = std::thread(&ParavonHost::NotificationThread, this);
    }
    if (callback_ != nullptr) {
        napi_delete_reference(channel_->env, callback_);
        callback_ = nullptr;
    }
    napi_valuetype type = napi_undefined;
    if (napi_typeof(channel.env, callback, &type) == napi_ok && type == napi_function) {
        napi_create_reference(channel.env, callback, 1, &callback_);
    }
    if (channel_ != &channel) {
        if (channel_ != nullptr) {
            channel_->SetHost(nullptr);
        }
        channel_ = &channel;
        std::lock_guard lock(queueMutex_);
        wake_ = channel.wake;
        // The texts the previous copy was woken for are this copy's to deliver now.
        if (!queue_.empty()) {
            napi_call_threadsafe_function(wake_, nullptr, napi_tsfn_nonblocking);
        }
    }
    channel.SetHost(this);
    return true;
}

void ParavonHost::WaitForRoom() {
    bool ranOut = false;
    std::size_t queued = 0;
    {
        std::unique_lock lock(queueMutex_);
        const auto deadline = std::chrono::steady_clock::now() + kRoomWait;
        const auto full = [this] {
            return queue_.size() >= kMaxQueuedNotifications || (!queue_.empty() && queuedBytes_ >= kMaxQueuedBytes);
        };
        while (full() && !stopping_ && !detached_) {
            if (room_.wait_until(lock, deadline) == std::cv_status::timeout) {
                ranOut = true;
                queued = queue_.size();
                break;
            }
        }
    }
    if (ranOut) {
        LOG(WARNING) << "<ParavonHost> the JavaScript thread took no notification for " << kRoomWait.count()
                     << " ms (" << queued << " queued); taking the next one anyway";
    }
}

void ParavonHost::NotificationThread() {
    bool running = true;
    while (running) {
        {
            std::lock_guard lock(runningMutex_);
            running = running_;
        }
        // Before the pull: the service is acknowledged only once there is room, so it keeps to the
        // JavaScript thread's pace.
        WaitForRoom();
        nn::message text;
        if (!notificationSocket_->Pull(text)) {
            continue;
        }
        std::lock_guard lock(queueMutex_);
        queuedBytes_ += text.size();
        queue_.push_back(std::move(text));
        if (!detached_ && wake_ != nullptr) {
            napi_call_threadsafe_function(wake_, nullptr, napi_tsfn_nonblocking);
        }
    }
}

void ParavonHost::OnNotification(napi_env env, napi_value, void* context, void*) {
    auto* channel = static_cast<NotificationChannel*>(context);
    // A signal still queued when the environment ends arrives without one; one that came after
    // the host let go of this copy finds no host.
    if (env == nullptr || channel->host == nullptr) {
        return;
    }
    ParavonHost* host = channel->host;
    const uint64_t changes = channel->hostChanges;
    // Signals may be folded together, so a call delivers every text queued when it began; those
    // that come meanwhile have signals of their own.
    size_t count;
    {
        std::lock_guard lock(host->queueMutex_);
        count = host->queue_.size();
    }
    for (; count > 0; --count) {
        nn::message text;
        {
            // Taken one at a time, so what is left stays queued for whoever delivers next.
            std::lock_guard lock(host->queueMutex_);
            if (host->queue_.empty()) {
                return;
            }
            text = std::move(host->queue_.front());
            host->queue_.pop_front();
            host->queuedBytes_ -= text.size();
        }
        host->room_.notify_one();
        napi_handle_scope scope;
        if (napi_open_handle_scope(env, &scope) != napi_ok) {
            return;
        }
        const bool delivered = host->Deliver(env, text.view());
        napi_close_handle_scope(env, scope);
        // The callback (or a handler of what it threw) may have closed or replaced the host, or
        // set a callback through another copy of the module, which delivers the rest.
        if (!delivered || channel->hostChanges != changes) {
            return;
        }
    }
}

bool ParavonHost::Deliver(napi_env env, std::string_view text) {
    napi_value callback = nullptr;
    napi_value argument;
    // Read as UTF-8 up to its first zero byte.
    const std::string_view read = text.substr(0, std::min(text.find('\0'), text.size()));
    if (callback_ == nullptr || napi_get_reference_value(env, callback_, &callback) != napi_ok ||
        callback == nullptr ||
        napi_create_string_utf8(env, read.empty() ? "" : read.data(), read.size(), &argument) != napi_ok) {
        return true;
    }
    // What it throws is reported as uncaught at once, so the texts after it are still delivered.
    return paravon::CallJavaScript(env, callback, argument);
}

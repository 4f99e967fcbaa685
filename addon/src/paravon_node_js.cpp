// The JavaScript face of the addon: module registration, the six exported functions, the one
// process-wide host they share, the hand-off of asynchronous replies to the JavaScript thread, and
// the host's orderly end when the environment or the process ends. Replies are JSON texts handed
// back as JavaScript strings, never parsed here. The host belongs to the JavaScript environment
// (main thread or worker) that made it; any other one is refused.
#include <node_api.h>

#include <easylogging++.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "DeviceService/paravon_log_files.h"
#include "addon/src/ipc_log_text.h"
#include "addon/src/js_callback.h"
#include "addon/src/paravon_host.h"
#include "addon/src/request_queue.h"

namespace {

// Also what a request gets that was queued on a connection closed before it was sent.
constexpr const char* kInitializeFirst = RequestQueue::kNotSentReply;
constexpr char kResultTrue[] = "{\"result\": true}";
constexpr char kResultOk[] = "{\"result\": \"Ok\"}";
constexpr char kNotInitialized[] = "{\"error\": \"Was not initialized\"}";
// Thrown as a JavaScript error in an environment that did not make the present host.
constexpr char kOtherEnvironmentCode[] = "ERR_PARAVON_OTHER_ENVIRONMENT";
constexpr char kOtherEnvironment[] =
    "paravon is initialized in another JavaScript environment (thread); call it from there, or close "
    "it there first";
// The code of the TypeError an argument that cannot be converted to a string throws.
constexpr char kInvalidArgumentCode[] = "ERR_INVALID_ARG_TYPE";

// Set once the process exits past its JavaScript: replies are no longer handed to it.
std::atomic<bool> g_exiting{false};

// The one host. A call holds it while it uses it; it is only ever destroyed once no call holds it,
// on the thread of the environment that made it or at process exit. Its requests belong to it: they
// are answered when it goes, never sent over the host after it.
class HostSlot {
public:
    // A hold on the present host (empty without one): the host is not destroyed while a hold on
    // it lasts, and the end of a hold wakes an exchange that waits for it. Calls use the host only
    // through one.
    class Hold {
    public:
        Hold(HostSlot& slot, std::shared_ptr<ParavonHost> host, bool foreign = false)
            : slot_(slot), host_(std::move(host)), foreign_(foreign) {}
        ~Hold() { slot_.release(host_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        ParavonHost* operator->() const { return host_.get(); }
        explicit operator bool() const { return host_ != nullptr; }
        // Another environment made the present host; the hold is empty.
        bool foreign() const { return foreign_; }

    private:
        HostSlot& slot_;
        std::shared_ptr<ParavonHost> host_;
        bool foreign_;
    };

    // The present host for a call from `env`: checked and taken under one lock, so a call never
    // gets a host that another environment made in between.
    Hold getFrom(napi_env env) {
        std::lock_guard lock(mutex_);
        if (host_ && env_ != env) {
            return Hold(*this, nullptr, true);
        }
        return Hold(*this, host_);
    }

    // Puts `next`, made in `env`, in place and hands back the previous host once no call uses it
    // any more; its requests are stopped first, so a call waiting for a reply ends at once.
    std::shared_ptr<ParavonHost> exchange(std::shared_ptr<ParavonHost> next, napi_env env = nullptr) {
        std::unique_lock lock(mutex_);
        std::shared_ptr<ParavonHost> previous = std::exchange(host_, std::move(next));
        env_ = env;
        waitUntilUnused(lock, previous);
        return previous;
    }

    // The environment the present host was made in.
    napi_env env() {
        std::lock_guard lock(mutex_);
        return env_;
    }

    // As exchange, when `env` may use the slot; otherwise nothing changes and false is returned.
    // Checked and exchanged under one lock, so two environments initialising at once never replace
    // each other's host.
    bool exchangeFrom(napi_env env, std::shared_ptr<ParavonHost> next,
                      std::shared_ptr<ParavonHost>& previous) {
        std::unique_lock lock(mutex_);
        if (host_ && env_ != env) {
            return false;
        }
        previous = std::exchange(host_, std::move(next));
        env_ = host_ ? env : nullptr;
        waitUntilUnused(lock, previous);
        return true;
    }

    // At process exit, with the JavaScript environment gone: the host left in place is stopped
    // without touching anything of JavaScript, and its requests are answered to nobody.
    ~HostSlot() {
        g_exiting = true;
        if (auto host = exchange(nullptr)) {
            host->DetachFromJavaScript();
        }
    }

private:
    void waitUntilUnused(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ParavonHost>& host) {
        if (host) {
            host->StopRequests();
        }
        idle_.wait(lock, [&] { return host.use_count() <= 1; });
    }

    // Lets go of a held host. Taking the lock between dropping the copy and the wake-up keeps an
    // exchange from missing it: it either sees the count already lowered or is waiting by then.
    void release(std::shared_ptr<ParavonHost>& host) {
        if (!host) {
            return;
        }
        host.reset();
        { std::lock_guard lock(mutex_); }
        idle_.notify_all();
    }

    // Guards host_ and env_; calls under way hold their own copies of host_.
    std::mutex mutex_;
    std::condition_variable idle_;
    std::shared_ptr<ParavonHost> host_;
    napi_env env_ = nullptr;
};

HostSlot g_paravon;

// Throws the other-environment error into `env` when the hold says so; true when it may go on.
bool NotForeign(napi_env env, const HostSlot::Hold& host) {
    if (!host.foreign()) {
        return true;
    }
    napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
    return false;
}

// The same check, for a call that takes the host only later.
bool UsableFrom(napi_env env) {
    return NotForeign(env, g_paravon.getFrom(env));
}

// A JavaScript string's text as UTF-8; empty when `value` is no string.
std::string StringText(napi_env env, napi_value value) {
    size_t length = 0;
    if (value == nullptr || napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) {
        return {};
    }
    std::string result(length, '\0');
    napi_get_value_string_utf8(env, value, result.data(), length + 1, &length);
    result.resize(length);
    return result;
}

// The message of a thrown value, when it is an error with a string message.
std::string ErrorMessage(napi_env env, napi_value error) {
    napi_valuetype type = napi_undefined;
    napi_value message = nullptr;
    if (error == nullptr || napi_typeof(env, error, &type) != napi_ok || type != napi_object) {
        return {};
    }
    if (napi_get_named_property(env, error, "message", &message) != napi_ok) {
        // A getter that throws: its exception is not the caller's.
        napi_value ignored;
        napi_get_and_clear_last_exception(env, &ignored);
        return {};
    }
    return StringText(env, message);
}

// The argument `name` (undefined when missing) through JavaScript's string conversion, as UTF-8,
// into `text`. A value that cannot be converted (a Symbol, a throwing toString) throws a TypeError
// naming the argument into `env` instead, and false is returned: it is never taken for an empty
// text.
bool ArgumentText(napi_env env, napi_value value, const char* name, std::string& text) {
    napi_value converted;
    if (napi_coerce_to_string(env, value, &converted) == napi_ok) {
        text = StringText(env, converted);
        return true;
    }
    napi_value cause = nullptr;
    napi_get_and_clear_last_exception(env, &cause);
    std::string message = std::string("The \"") + name + "\" argument cannot be converted to a string";
    if (const std::string reason = ErrorMessage(env, cause); !reason.empty()) {
        message += " (" + reason + ")";
    }
    napi_throw_type_error(env, kInvalidArgumentCode, message.c_str());
    return false;
}

template <size_t N>
void Arguments(napi_env env, napi_callback_info info, napi_value (&argv)[N]) {
    size_t argc = N;
    napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
    for (size_t i = argc; i < N; ++i) {
        napi_get_undefined(env, &argv[i]);
    }
}

// Replies are read up to their first zero byte; undefined when the string cannot be made.
napi_value Utf8Reply(napi_env env, const std::string& reply) {
    napi_value result;
    return napi_create_string_utf8(env, reply.c_str(), NAPI_AUTO_LENGTH, &result) == napi_ok ? result
                                                                                             : nullptr;
}

napi_value OneByteReply(napi_env env, const std::string& reply) {
    napi_value result;
    return napi_create_string_latin1(env, reply.c_str(), NAPI_AUTO_LENGTH, &result) == napi_ok ? result
                                                                                               : nullptr;
}

// One synchronous request from `env`: converted, then sent over the host of that environment in its
// turn behind the requests made before it. Null with an exception thrown into `env` when it may
// not be made.
template <napi_value (*MakeReply)(napi_env, const std::string&)>
napi_value SynchronousRequest(napi_env env, napi_callback_info info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[1];
    Arguments(env, info, argv);
    std::string request;
    // Converted before the host is taken: a toString of the caller's may close it.
    if (!ArgumentText(env, argv[0], "request", request)) {
        return nullptr;
    }
    auto host = g_paravon.getFrom(env);
    if (!NotForeign(env, host)) {
        return nullptr;
    }
    std::string reply = kInitializeFirst;
    if (host) {
        host->SendRequest(request, reply);
    }
    return MakeReply(env, reply);
}

napi_value ReaderSendDataRequest(napi_env env, napi_callback_info info) {
    return SynchronousRequest<Utf8Reply>(env, info);
}

napi_value ReaderSendImgRequest(napi_env env, napi_callback_info info) {
    return SynchronousRequest<OneByteReply>(env, info);
}

// Per JavaScript environment: the hand-off of asynchronous replies to its JavaScript thread, made
// when the module is loaded there and ended by Node.js with the environment.
struct ReplyChannel {
    napi_threadsafe_function handOff = nullptr;
    // Asynchronous requests made in this environment whose callbacks have not run yet; while there
    // are any, the hand-off keeps the event loop alive. JavaScript thread only.
    size_t outstanding = 0;
};

// One "sendDataRequestAsync" call, from its queueing to its callback.
struct AsyncRequest {
    // The callback when it is a function; nothing is called otherwise.
    napi_ref callback = nullptr;
    // The asynchronous context of the call, in which the callback runs.
    napi_async_context context = nullptr;
    std::string reply;
};

// On the JavaScript thread: one reply to its callback.
void DeliverReply(napi_env env, napi_value, void* context, void* data) {
    std::unique_ptr<AsyncRequest> record(static_cast<AsyncRequest*>(data));
    // Handed over while the environment ends: its references go with it.
    if (env == nullptr) {
        return;
    }
    auto* channel = static_cast<ReplyChannel*>(context);
    if (--channel->outstanding == 0) {
        napi_unref_threadsafe_function(env, channel->handOff);
    }
    if (record->callback == nullptr) {
        return;
    }
    napi_value callback = nullptr;
    napi_get_reference_value(env, record->callback, &callback);
    napi_delete_reference(env, record->callback);
    if (napi_value reply = Utf8Reply(env, record->reply); callback != nullptr && reply != nullptr) {
        // What the callback returns is ignored; what it throws is reported as uncaught.
        paravon::CallJavaScript(env, callback, reply, record->context);
    }
    napi_async_destroy(env, record->context);
}

napi_value ReaderSendDataRequestAsync(napi_env env, napi_callback_info info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[2];
    Arguments(env, info, argv);
    std::string request;
    if (!ArgumentText(env, argv[0], "request", request)) {
        return nullptr;
    }
    ReplyChannel* channel = nullptr;
    if (napi_get_instance_data(env, reinterpret_cast<void**>(&channel)) != napi_ok || channel == nullptr) {
        return nullptr;
    }
    // The request belongs to the host of this moment: it is answered when that host goes.
    auto host = g_paravon.getFrom(env);
    if (!NotForeign(env, host)) {
        return nullptr;
    }
    auto record = std::make_unique<AsyncRequest>();
    napi_valuetype type = napi_undefined;
    napi_value name;
    if (napi_typeof(env, argv[1], &type) == napi_ok && type == napi_function &&
        napi_create_string_utf8(env, "paravon request", NAPI_AUTO_LENGTH, &name) == napi_ok &&
        napi_async_init(env, nullptr, name, &record->context) == napi_ok) {
        napi_create_reference(env, argv[1], 1, &record->callback);
    }
    if (channel->outstanding++ == 0) {
        napi_ref_threadsafe_function(env, channel->handOff);
    }
    auto done = [handOff = channel->handOff, record = record.release()](std::string reply) {
        record->reply = std::move(reply);
        if (g_exiting || napi_call_threadsafe_function(handOff, record, napi_tsfn_nonblocking) != napi_ok) {
            // Nobody is left to call: the environment or the process is ending.
            delete record;
        }
    };
    if (host) {
        host->SendRequestAsync(std::move(request), std::move(done));
    } else {
        done(kInitializeFirst);
    }
    return nullptr;
}

// Logging of the logger "default" from an easylogging++ configuration file; a file that cannot
// be read leaves every setting at the library's default.
void ConfigureLogging(const std::string& file) {
    el::Configurations defaults;
    defaults.setToDefault();
    el::Configurations settings;
    settings.setToDefault();
    if (std::ifstream(file).good()) {
        settings.parseFromFile(file, &defaults);
    }
    paravon::CreateLogFiles(settings);
    el::Loggers::reconfigureLogger("default", settings);
    LOG(INFO) << "Logger config successfully loaded";
}

napi_value ReaderInitialize(napi_env env, napi_callback_info info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[3];
    Arguments(env, info, argv);
    std::string requestEndpoint;
    std::string notificationEndpoint;
    std::string logConfig;
    if (!ArgumentText(env, argv[0], "requestEndpoint", requestEndpoint) ||
        !ArgumentText(env, argv[1], "notificationEndpoint", notificationEndpoint) ||
        !ArgumentText(env, argv[2], "logConfigFile", logConfig)) {
        return nullptr;
    }
    if (!logConfig.empty()) {
        ConfigureLogging(logConfig);
    }
    std::shared_ptr<ParavonHost> host;
    try {
        host = std::make_shared<ParavonHost>(requestEndpoint, notificationEndpoint);
    } catch (const std::exception& e) {
        // The previous host, if any, stays in place.
        return Utf8Reply(env, "{\"error\": \"" + ipc::EscapeJsonText(e.what()) + "\"}");
    }
    // The previous host goes once the new one is in place: its thread stops, its sockets close
    // and its callback is dropped. Another environment may have made a host since the check above.
    std::shared_ptr<ParavonHost> previous;
    if (!g_paravon.exchangeFrom(env, std::move(host), previous)) {
        napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
        return nullptr;
    }
    previous.reset();
    return Utf8Reply(env, kResultTrue);
}

napi_value ReaderSetCallback(napi_env env, napi_callback_info info) {
    napi_value argv[1];
    Arguments(env, info, argv);
    auto host = g_paravon.getFrom(env);
    if (!NotForeign(env, host)) {
        return nullptr;
    }
    if (!host) {
        return OneByteReply(env, kInitializeFirst);
    }
    host->SetCallback(env, argv[0]);
    return OneByteReply(env, kResultOk);
}

napi_value ReaderClose(napi_env env, napi_callback_info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    if (!g_paravon.getFrom(env)) {
        return Utf8Reply(env, kNotInitialized);
    }
    LOG(INFO) << "Closing active reader host app";
    std::shared_ptr<ParavonHost> previous;
    if (!g_paravon.exchangeFrom(env, nullptr, previous)) {
        napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
        return nullptr;
    }
    previous.reset();
    return Utf8Reply(env, kResultTrue);
}

// An environment ends (the script's end, a worker thread's end): a host made in it goes while
// its JavaScript is still there, so nothing of it is left for the process's static destructors.
// A host made in another environment is not this one's to destroy.
void DestroyHostAtCleanup(void* env) {
    if (g_paravon.env() == static_cast<napi_env>(env)) {
        g_paravon.exchange(nullptr).reset();
    }
}

napi_value init(napi_env env, napi_value exports) {
    el::Loggers::addFlag(el::LoggingFlag::ColoredTerminalOutput);
    struct Entry {
        const char* name;
        napi_callback function;
    };
    static constexpr Entry kEntries[] = {
        {"sendDataRequest", ReaderSendDataRequest},     {"sendDataRequestAsync", ReaderSendDataRequestAsync},
        {"sendImgRequest", ReaderSendImgRequest},       {"initialize", ReaderInitialize},
        {"setNotificationCallback", ReaderSetCallback}, {"close", ReaderClose},
    };
    for (const auto& entry : kEntries) {
        napi_value function;
        if (napi_create_function(env, entry.name, NAPI_AUTO_LENGTH, entry.function, nullptr, &function) !=
                napi_ok ||
            napi_set_named_property(env, exports, entry.name, function) != napi_ok) {
            return nullptr;
        }
    }
    auto channel = std::make_unique<ReplyChannel>();
    napi_value name;
    if (napi_create_string_utf8(env, "paravon reply", NAPI_AUTO_LENGTH, &name) != napi_ok ||
        napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, nullptr, nullptr, channel.get(),
                                        DeliverReply, &channel->handOff) != napi_ok ||
        napi_unref_threadsafe_function(env, channel->handOff) != napi_ok ||
        napi_set_instance_data(
            env, channel.get(), [](napi_env, void* data, void*) { delete static_cast<ReplyChannel*>(data); },
            nullptr) != napi_ok) {
        return nullptr;
    }
    channel.release();
    // Added after the hand-off exists, so it runs before Node's own clean-up of it: the host's
    // last replies are handed over while the hand-off still takes them.
    napi_add_env_cleanup_hook(env, DestroyHostAtCleanup, env);
    return exports;
}

}  // namespace

NAPI_MODULE(paravon, init)

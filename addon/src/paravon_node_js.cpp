// The JavaScript face of the addon: module registration, the six exported functions, the one
// process-wide host they share, and its orderly end when the environment or the process ends.
// Replies are JSON texts handed back as JavaScript strings, never parsed here. The host belongs to
// the JavaScript environment (main thread or worker) that made it; any other one is refused.
#include <node_api.h>

#include <easylogging++.h>

#include <condition_variable>
#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "DeviceService/paravon_log_files.h"
#include "addon/src/ipc_log_text.h"
#include "addon/src/paravon_host.h"

namespace {

constexpr char kInitializeFirst[] = "{\"error\": \"Call 'initialize()' first\"}";
constexpr char kResultTrue[] = "{\"result\": true}";
constexpr char kResultOk[] = "{\"result\": \"Ok\"}";
constexpr char kNotInitialized[] = "{\"error\": \"Was not initialized\"}";
// Thrown as a JavaScript error in an environment that did not make the present host.
constexpr char kOtherEnvironmentCode[] = "ERR_PARAVON_OTHER_ENVIRONMENT";
constexpr char kOtherEnvironment[] =
    "paravon is initialized in another JavaScript environment (thread); call it from there, or close "
    "it there first";

// The one host, shared with asynchronous requests that run on libuv pool threads. A host is only
// ever destroyed on the JavaScript thread, after the last request that reached it has finished.
class HostSlot {
public:
    // A hold on the present host (empty without one): the host is not destroyed while a hold on
    // it lasts, and the end of a hold wakes an exchange that waits for it. Requests use the host
    // only through one.
    class Hold {
    public:
        Hold(HostSlot& slot, std::shared_ptr<ParavonHost> host) : slot_(slot), host_(std::move(host)) {}
        ~Hold() { slot_.release(host_); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        ParavonHost* operator->() const { return host_.get(); }
        explicit operator bool() const { return host_ != nullptr; }

    private:
        HostSlot& slot_;
        std::shared_ptr<ParavonHost> host_;
    };

    Hold get() {
        std::lock_guard lock(mutex_);
        return Hold(*this, host_);
    }

    // Puts `next`, made in `env`, in place and hands back the previous host once no request uses
    // it any more.
    std::shared_ptr<ParavonHost> exchange(std::shared_ptr<ParavonHost> next, napi_env env = nullptr) {
        std::unique_lock lock(mutex_);
        std::shared_ptr<ParavonHost> previous = std::exchange(host_, std::move(next));
        env_ = env;
        idle_.wait(lock, [&] { return previous.use_count() <= 1; });
        return previous;
    }

    // The environment the present host was made in.
    napi_env env() {
        std::lock_guard lock(mutex_);
        return env_;
    }

    // Whether `env` may use the slot: it made the present host, or there is none.
    bool usableFrom(napi_env env) {
        std::lock_guard lock(mutex_);
        return !host_ || env_ == env;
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
        idle_.wait(lock, [&] { return previous.use_count() <= 1; });
        return true;
    }

    // At process exit, with the JavaScript environment gone: the host left in place is stopped
    // without touching anything of JavaScript.
    ~HostSlot() {
        if (auto host = exchange(nullptr)) {
            host->DetachFromJavaScript();
        }
    }

private:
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

    // Guards host_ and env_; requests in flight hold their own copies of host_.
    std::mutex mutex_;
    std::condition_variable idle_;
    std::shared_ptr<ParavonHost> host_;
    napi_env env_ = nullptr;
};

HostSlot g_paravon;

// Throws the other-environment error into `env` when it may not use the host; true when it may.
bool UsableFrom(napi_env env) {
    if (g_paravon.usableFrom(env)) {
        return true;
    }
    napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
    return false;
}

// The call's i-th argument (undefined when missing) through JavaScript's string conversion, as
// UTF-8. A value whose conversion throws (a Symbol, a throwing toString) gives an empty text.
std::string ArgumentText(napi_env env, napi_value value) {
    napi_value text;
    if (napi_coerce_to_string(env, value, &text) != napi_ok) {
        napi_value ignored;
        napi_get_and_clear_last_exception(env, &ignored);
        return {};
    }
    size_t length = 0;
    if (napi_get_value_string_utf8(env, text, nullptr, 0, &length) != napi_ok) {
        return {};
    }
    std::string result(length, '\0');
    napi_get_value_string_utf8(env, text, result.data(), length + 1, &length);
    result.resize(length);
    return result;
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

std::string Request(const std::string& request) {
    std::string reply;
    if (auto host = g_paravon.get()) {
        host->SendRequest(request, reply);
    } else {
        reply = kInitializeFirst;
    }
    return reply;
}

napi_value ReaderSendDataRequest(napi_env env, napi_callback_info info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[1];
    Arguments(env, info, argv);
    return Utf8Reply(env, Request(ArgumentText(env, argv[0])));
}

napi_value ReaderSendImgRequest(napi_env env, napi_callback_info info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[1];
    Arguments(env, info, argv);
    return OneByteReply(env, Request(ArgumentText(env, argv[0])));
}

// One "sendDataRequestAsync" call, from queueing to its completion.
struct AsyncRequest {
    napi_async_work work = nullptr;
    // The callback when it is a function; nothing is called otherwise.
    napi_ref callback = nullptr;
    std::string request;
    std::string reply;
};

void ReaderSendDataRequestAsyncImpl(napi_env, void* data) {
    auto* record = static_cast<AsyncRequest*>(data);
    // The host is looked up when the work runs, not when it was queued.
    auto host = g_paravon.get();
    if (!host) {
        record->reply = kInitializeFirst;
        return;
    }
    host->SendRequest(record->request, record->reply);
}

void ReaderSendDataRequestAsyncComplete(napi_env env, napi_status, void* data) {
    std::unique_ptr<AsyncRequest> record(static_cast<AsyncRequest*>(data));
    napi_delete_async_work(env, record->work);
    napi_value callback = nullptr;
    if (record->callback != nullptr) {
        napi_get_reference_value(env, record->callback, &callback);
        napi_delete_reference(env, record->callback);
    }
    napi_value reply = Utf8Reply(env, record->reply);
    napi_value global;
    if (callback != nullptr && reply != nullptr && napi_get_global(env, &global) == napi_ok) {
        // What the callback returns is ignored; what it throws is the process's uncaught exception.
        napi_call_function(env, global, callback, 1, &reply, nullptr);
    }
}

napi_value ReaderSendDataRequestAsync(napi_env env, napi_callback_info info) {
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[2];
    Arguments(env, info, argv);
    auto record = std::make_unique<AsyncRequest>();
    record->request = ArgumentText(env, argv[0]);
    napi_valuetype type = napi_undefined;
    if (napi_typeof(env, argv[1], &type) == napi_ok && type == napi_function) {
        napi_create_reference(env, argv[1], 1, &record->callback);
    }
    napi_value name;
    napi_create_string_utf8(env, "paravon request", NAPI_AUTO_LENGTH, &name);
    if (napi_create_async_work(env, nullptr, name, ReaderSendDataRequestAsyncImpl,
                               ReaderSendDataRequestAsyncComplete, record.get(), &record->work) != napi_ok) {
        if (record->callback != nullptr) {
            napi_delete_reference(env, record->callback);
        }
        return nullptr;
    }
    if (napi_queue_async_work(env, record->work) != napi_ok) {
        napi_delete_async_work(env, record->work);
        if (record->callback != nullptr) {
            napi_delete_reference(env, record->callback);
        }
        return nullptr;
    }
    record.release();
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
    const std::string requestEndpoint = ArgumentText(env, argv[0]);
    const std::string notificationEndpoint = ArgumentText(env, argv[1]);
    const std::string logConfig = ArgumentText(env, argv[2]);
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
    if (!UsableFrom(env)) {
        return nullptr;
    }
    napi_value argv[1];
    Arguments(env, info, argv);
    auto host = g_paravon.get();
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
    if (!g_paravon.get()) {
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
    napi_add_env_cleanup_hook(env, DestroyHostAtCleanup, env);
    return exports;
}

}  // namespace

NAPI_MODULE(paravon, init)

// The JavaScript face of the addon: module registration, the six exported functions, the one
// process-wide host they share, the hand-off of asynchronous replies to the JavaScript thread, and
// the host's orderly end when the environment or the process ends (nothing is sent any more from
// the moment the process begins to exit). Replies are JSON texts handed back as JavaScript strings,
// never parsed here. The host belongs to the JavaScript environment (main thread or worker) that
// made it; any other one is refused. An environment is known by its event loop, not by its
// napi_env: Node.js makes a napi_env at every load of the module, and a second load in the same
// thread (after its cache entry was cleared) is the same environment.
#include <node_api.h>
#include <uv.h>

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

// What Node.js gives once per JavaScript environment, shared by every copy of the module loaded
// there: its event loop.
using EnvironmentId = const uv_loop_s*;

// The one host. A call holds it while it uses it; it is only ever destroyed once no call holds it,
// on the thread of the environment that made it or at process exit. Its requests belong to it: they
// are answered when it goes, never sent over the host after it. The slot stays the environment's
// until its previous host is gone, so another environment never binds the notification endpoint
// while that host's socket still holds it.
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

    // The present host for a call from `environment`: checked and taken under one lock, so a call
    // never gets a host that another environment made in between. While an environment destroys
    // its previous host the call waits for that (its threads are stopped, so it is short).
    Hold getFrom(EnvironmentId environment) {
        std::unique_lock lock(mutex_);
        waitWhileClosing(lock);
        if (host_ && environment_ != environment) {
            return Hold(*this, nullptr, true);
        }
        return Hold(*this, host_);
    }

    // Puts `next` (none for a close), made in `environment`, in place and destroys the previous
    // host once no call uses it any more; its requests are stopped first, so a call waiting for a
    // reply ends at once. When another environment's host is in place nothing changes and false is
    // returned. Checked and exchanged under one lock, so two environments initialising at once
    // never replace each other's host.
    bool replaceFrom(EnvironmentId environment, std::shared_ptr<ParavonHost> next) {
        std::shared_ptr<ParavonHost> previous;
        {
            std::unique_lock lock(mutex_);
            waitWhileClosing(lock);
            if (host_ && environment_ != environment) {
                return false;
            }
            previous = std::exchange(host_, std::move(next));
            environment_ = host_ ? environment : nullptr;
            // Made while the process exits (in an 'exit' listener, or by a worker meanwhile).
            if (exiting_ && host_) {
                host_->StopSending();
            }
            if (!previous) {
                return true;
            }
            // The environment keeps the slot until its previous host is gone.
            environment_ = environment;
            closing_ = true;
            waitUntilUnused(lock, previous);
        }
        // Outside the lock: its threads are joined, its JavaScript resources released and its
        // sockets closed on this thread.
        previous.reset();
        {
            std::lock_guard lock(mutex_);
            closing_ = false;
            if (!host_) {
                environment_ = nullptr;
            }
        }
        idle_.notify_all();
        return true;
    }

    // The process begins to exit: from now on no request is sent, over the present host or any host
    // made later, whichever environment made it. The request under way still waits for its reply,
    // until the host goes. Bounded: the lock is only ever held briefly, and the queue's own lock
    // too (never while sending).
    void processExits() {
        std::lock_guard lock(mutex_);
        exiting_ = true;
        if (host_) {
            host_->StopSending();
        }
    }

    // At process exit, with the JavaScript environment gone: the host left in place is stopped
    // without touching anything of JavaScript, and its requests are answered to nobody.
    ~HostSlot() {
        g_exiting = true;
        std::shared_ptr<ParavonHost> host;
        {
            // Node.js has stopped every worker by now, so no environment is closing a host.
            std::unique_lock lock(mutex_);
            host = std::exchange(host_, nullptr);
            environment_ = nullptr;
            waitUntilUnused(lock, host);
        }
        if (host) {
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

    void waitWhileClosing(std::unique_lock<std::mutex>& lock) {
        idle_.wait(lock, [&] { return !closing_; });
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

    // Guards host_, environment_, closing_ and exiting_; calls under way hold their own copies of
    // host_.
    std::mutex mutex_;
    std::condition_variable idle_;
    std::shared_ptr<ParavonHost> host_;
    // The environment the host was made in, or that destroys its previous host.
    EnvironmentId environment_ = nullptr;
    // That environment destroys its previous host outside the lock.
    bool closing_ = false;
    // The process exits: no host sends any more.
    bool exiting_ = false;
};

HostSlot g_paravon;

// One "sendDataRequestAsync" call, from its queueing to its callback.
struct AsyncRequest {
    // The callback when it is a function; nothing is called otherwise.
    napi_ref callback = nullptr;
    // The asynchronous context of the call, in which the callback runs.
    napi_async_context context = nullptr;
    std::string reply;
    // Its neighbours among the requests of its copy of the module whose callbacks have not run.
    AsyncRequest* previous = nullptr;
    AsyncRequest* next = nullptr;
};

// What a request holds of JavaScript, let go of on the thread of its environment.
void ReleaseJavaScriptParts(napi_env env, AsyncRequest& request) {
    if (request.callback != nullptr) {
        napi_delete_reference(env, request.callback);
        request.callback = nullptr;
    }
    if (request.context != nullptr) {
        napi_async_destroy(env, request.context);
        request.context = nullptr;
    }
}

// One load of the module into a JavaScript environment: its hand-offs to the JavaScript thread (the
// replies of asynchronous requests, the notifications) and its requests that are not answered yet.
// Made when the module is loaded; freed when Node.js lets go of its instance data and of the
// finalizers of its exports and functions, whichever comes last. JavaScript thread only, but for
// the hand-offs themselves.
struct ModuleInstance {
    EnvironmentId environment = nullptr;
    napi_env env = nullptr;
    napi_threadsafe_function replies = nullptr;
    // Asynchronous requests made through this copy whose callbacks have not run yet; while there
    // are any, the reply hand-off keeps the event loop alive.
    size_t outstanding = 0;
    AsyncRequest* unanswered = nullptr;
    NotificationChannel notifications;
    // The exports object and the functions whose finalizers have not run.
    size_t surfaces = 0;
    // Those finalizers and the instance data.
    size_t holders = 1;

    ~ModuleInstance() {
        // Only memory is left: their JavaScript parts went at the environment's end.
        while (unanswered != nullptr) {
            delete std::exchange(unanswered, unanswered->next);
        }
    }

    void Track(AsyncRequest* request) {
        request->next = unanswered;
        if (unanswered != nullptr) {
            unanswered->previous = request;
        }
        unanswered = request;
    }

    void Untrack(AsyncRequest* request) {
        (request->previous != nullptr ? request->previous->next : unanswered) = request->next;
        if (request->next != nullptr) {
            request->next->previous = request->previous;
        }
    }

    static void Release(napi_env, void* data, void*) {
        auto* instance = static_cast<ModuleInstance*>(data);
        if (--instance->holders == 0) {
            delete instance;
        }
    }

    // A finalizer of the exports object or of one of the functions: once they are all collected
    // nothing can close the connection through this copy, which then no longer keeps the process
    // alive for its callback.
    static void SurfaceCollected(napi_env env, void* data, void* hint) {
        auto* instance = static_cast<ModuleInstance*>(data);
        if (--instance->surfaces == 0) {
            instance->notifications.Unreachable();
        }
        Release(env, data, hint);
    }
};

ModuleInstance* InstanceOf(napi_env env) {
    void* data = nullptr;
    return napi_get_instance_data(env, &data) == napi_ok ? static_cast<ModuleInstance*>(data) : nullptr;
}

// Throws the other-environment error into `env` when the hold says so; true when it may go on.
bool NotForeign(napi_env env, const HostSlot::Hold& host) {
    if (!host.foreign()) {
        return true;
    }
    napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
    return false;
}

// The same check, for a call that takes the host only later.
bool UsableFrom(napi_env env, const ModuleInstance& instance) {
    return NotForeign(env, g_paravon.getFrom(instance.environment));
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
    const ModuleInstance* instance = InstanceOf(env);
    if (instance == nullptr || !UsableFrom(env, *instance)) {
        return nullptr;
    }
    napi_value argv[1];
    Arguments(env, info, argv);
    std::string request;
    // Converted before the host is taken: a toString of the caller's may close it.
    if (!ArgumentText(env, argv[0], "request", request)) {
        return nullptr;
    }
    auto host = g_paravon.getFrom(instance->environment);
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

// On the JavaScript thread: one reply to its callback.
void DeliverReply(napi_env env, napi_value, void* context, void* data) {
    auto* instance = static_cast<ModuleInstance*>(context);
    std::unique_ptr<AsyncRequest> record(static_cast<AsyncRequest*>(data));
    instance->Untrack(record.get());
    // Handed over while the environment ends: what it held of JavaScript went at that end
    // (EndOfEnvironment).
    if (env == nullptr) {
        return;
    }
    if (--instance->outstanding == 0) {
        napi_unref_threadsafe_function(env, instance->replies);
    }
    napi_value callback = nullptr;
    if (record->callback != nullptr) {
        napi_get_reference_value(env, record->callback, &callback);
    }
    if (napi_value reply; callback != nullptr && (reply = Utf8Reply(env, record->reply)) != nullptr) {
        // What the callback returns is ignored; what it throws is reported as uncaught.
        paravon::CallJavaScript(env, callback, reply, record->context);
    }
    ReleaseJavaScriptParts(env, *record);
}

napi_value ReaderSendDataRequestAsync(napi_env env, napi_callback_info info) {
    ModuleInstance* instance = InstanceOf(env);
    if (instance == nullptr || !UsableFrom(env, *instance)) {
        return nullptr;
    }
    napi_value argv[2];
    Arguments(env, info, argv);
    std::string request;
    if (!ArgumentText(env, argv[0], "request", request)) {
        return nullptr;
    }
    // The request belongs to the host of this moment: it is answered when that host goes.
    auto host = g_paravon.getFrom(instance->environment);
    if (!NotForeign(env, host)) {
        return nullptr;
    }
    auto* record = new AsyncRequest;
    instance->Track(record);
    napi_valuetype type = napi_undefined;
    napi_value name;
    if (napi_typeof(env, argv[1], &type) == napi_ok && type == napi_function &&
        napi_create_string_utf8(env, "paravon request", NAPI_AUTO_LENGTH, &name) == napi_ok &&
        napi_async_init(env, nullptr, name, &record->context) == napi_ok) {
        napi_create_reference(env, argv[1], 1, &record->callback);
    }
    if (instance->outstanding++ == 0) {
        napi_ref_threadsafe_function(env, instance->replies);
    }
    auto done = [replies = instance->replies, record](std::string reply) {
        record->reply = std::move(reply);
        // Past the process's JavaScript nobody is left to call; the record stays with its copy of
        // the module, whose end frees it.
        if (!g_exiting) {
            napi_call_threadsafe_function(replies, record, napi_tsfn_nonblocking);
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
    const ModuleInstance* instance = InstanceOf(env);
    if (instance == nullptr || !UsableFrom(env, *instance)) {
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
    if (!g_paravon.replaceFrom(instance->environment, std::move(host))) {
        napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
        return nullptr;
    }
    return Utf8Reply(env, kResultTrue);
}

napi_value ReaderSetCallback(napi_env env, napi_callback_info info) {
    ModuleInstance* instance = InstanceOf(env);
    if (instance == nullptr) {
        return nullptr;
    }
    napi_value argv[1];
    Arguments(env, info, argv);
    auto host = g_paravon.getFrom(instance->environment);
    if (!NotForeign(env, host)) {
        return nullptr;
    }
    if (!host) {
        return OneByteReply(env, kInitializeFirst);
    }
    std::string error;
    if (!host->SetCallback(instance->notifications, argv[0], error)) {
        // As UTF-8: it names the endpoint as the caller gave it.
        return Utf8Reply(env, "{\"error\": \"" + ipc::EscapeJsonText(error) + "\"}");
    }
    return OneByteReply(env, kResultOk);
}

napi_value ReaderClose(napi_env env, napi_callback_info) {
    const ModuleInstance* instance = InstanceOf(env);
    if (instance == nullptr || !UsableFrom(env, *instance)) {
        return nullptr;
    }
    if (!g_paravon.getFrom(instance->environment)) {
        return Utf8Reply(env, kNotInitialized);
    }
    LOG(INFO) << "Closing active reader host app";
    if (!g_paravon.replaceFrom(instance->environment, nullptr)) {
        napi_throw_error(env, kOtherEnvironmentCode, kOtherEnvironment);
        return nullptr;
    }
    return Utf8Reply(env, kResultTrue);
}

// An environment ends (the script's end, a worker thread's end), for each copy of the module loaded
// there, the last loaded first: a host made in it goes while its JavaScript is still there, so
// nothing of it is left for the process's static destructors (a host made in another environment
// is not this one's to destroy). Its replies have all been handed over by then; those that will not
// reach their callbacks any more let go of their callback and context here, while the environment
// can still take them.
void EndOfEnvironment(void* data) {
    auto* instance = static_cast<ModuleInstance*>(data);
    g_paravon.replaceFrom(instance->environment, nullptr);
    for (AsyncRequest* request = instance->unanswered; request != nullptr; request = request->next) {
        ReleaseJavaScriptParts(instance->env, *request);
    }
}

// The listener of the main thread's 'exit' event.
napi_value ProcessExits(napi_env, napi_callback_info) {
    g_paravon.processExits();
    return nullptr;
}

// On the main thread, once per process: the process's exit is heard where it begins. Node.js emits
// 'exit' on the main thread's `process` in process.exit() itself, before anything else of the exit,
// and when the event loop has run out, before the environment is torn down; the workers are
// stopped only after it. The listener goes before those already there, so the application's own
// 'exit' listeners (those it adds later with prependListener aside) run once nothing is sent any
// more, and a reply that comes in meanwhile releases no queued request. A worker's 'exit' is its
// own end, which its environment's end (EndOfEnvironment) already takes care of.
void HearProcessExit(napi_env env, EnvironmentId environment) {
    // The main thread's event loop is libuv's default loop; a worker's is its own. Read and set on
    // the main thread only.
    static bool heard = false;
    if (heard || environment != uv_default_loop()) {
        return;
    }
    napi_value global;
    napi_value process;
    napi_value prepend;
    napi_value event;
    napi_value listener;
    napi_valuetype type = napi_undefined;
    if (napi_get_global(env, &global) != napi_ok ||
        napi_get_named_property(env, global, "process", &process) != napi_ok ||
        napi_get_named_property(env, process, "prependListener", &prepend) != napi_ok ||
        napi_typeof(env, prepend, &type) != napi_ok || type != napi_function ||
        napi_create_string_utf8(env, "exit", NAPI_AUTO_LENGTH, &event) != napi_ok ||
        napi_create_function(env, "paravonProcessExits", NAPI_AUTO_LENGTH, ProcessExits, nullptr,
                             &listener) != napi_ok) {
        return;
    }
    napi_value arguments[] = {event, listener};
    napi_value result;
    heard = napi_call_function(env, process, prepend, 2, arguments, &result) == napi_ok;
    if (!heard) {
        // What a replaced prependListener threw is not the loading script's.
        napi_get_and_clear_last_exception(env, &result);
    }
}

// Makes a hand-off to this JavaScript thread, not holding the event loop.
bool MakeHandOff(napi_env env, const char* name, void* context, napi_threadsafe_function_call_js call,
                 napi_threadsafe_function& handOff) {
    napi_value text;
    return napi_create_string_utf8(env, name, NAPI_AUTO_LENGTH, &text) == napi_ok &&
           napi_create_threadsafe_function(env, nullptr, nullptr, text, 0, 1, nullptr, nullptr, context, call,
                                           &handOff) == napi_ok &&
           napi_unref_threadsafe_function(env, handOff) == napi_ok;
}

// Follows `object`, one of the copy's exports or the exports object itself, until it is collected.
bool Watch(napi_env env, napi_value object, ModuleInstance& instance) {
    if (napi_add_finalizer(env, object, &instance, ModuleInstance::SurfaceCollected, nullptr, nullptr) !=
        napi_ok) {
        return false;
    }
    ++instance.surfaces;
    ++instance.holders;
    return true;
}

napi_value init(napi_env env, napi_value exports) {
    el::Loggers::addFlag(el::LoggingFlag::ColoredTerminalOutput);
    auto made = std::make_unique<ModuleInstance>();
    uv_loop_s* loop = nullptr;
    if (napi_get_uv_event_loop(env, &loop) != napi_ok || loop == nullptr) {
        return nullptr;
    }
    made->environment = loop;
    made->env = env;
    made->notifications.env = env;
    if (!MakeHandOff(env, "paravon reply", made.get(), DeliverReply, made->replies) ||
        !MakeHandOff(env, "paravon notification", &made->notifications, ParavonHost::OnNotification,
                     made->notifications.wake) ||
        napi_set_instance_data(env, made.get(), ModuleInstance::Release, nullptr) != napi_ok) {
        return nullptr;
    }
    ModuleInstance& instance = *made.release();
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
            napi_set_named_property(env, exports, entry.name, function) != napi_ok ||
            !Watch(env, function, instance)) {
            return nullptr;
        }
    }
    if (!Watch(env, exports, instance)) {
        return nullptr;
    }
    // Added after the hand-offs exist, so it runs before Node's own clean-up of them: the host's
    // last replies are handed over while the hand-offs still take them.
    napi_add_env_cleanup_hook(env, EndOfEnvironment, &instance);
    HearProcessExit(env, instance.environment);
    return exports;
}

}  // namespace

NAPI_MODULE(paravon, init)

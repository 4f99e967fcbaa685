// A callback call whose exception is reported as uncaught at once rather than left pending: the
// hand-off that runs it then goes on with the next text, and Node-API's default for a callback of
// a thread-safe function (a deprecation warning, the exception dropped) never applies.
#include "addon/src/js_callback.h"

namespace paravon {

bool CallJavaScript(napi_env env, napi_value function, napi_value argument, napi_async_context context) {
    napi_value global;
    if (napi_get_global(env, &global) != napi_ok) {
        return true;
    }
    const napi_status status = context != nullptr
                                   ? napi_make_callback(env, context, global, function, 1, &argument, nullptr)
                                   : napi_call_function(env, global, function, 1, &argument, nullptr);
    if (status != napi_pending_exception) {
        return true;
    }
    bool pending = false;
    napi_value error;
    if (napi_is_exception_pending(env, &pending) != napi_ok || !pending ||
        napi_get_and_clear_last_exception(env, &error) != napi_ok) {
        // Nothing was thrown: the environment is ending and calls no JavaScript any more.
        return false;
    }
    napi_fatal_exception(env, error);
    return true;
}

}  // namespace paravon

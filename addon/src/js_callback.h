// Calling a client's JavaScript callback from the addon's own hand-offs to the JavaScript thread
// (notifications, replies of asynchronous requests), with what it throws made the process's
// uncaught exception, as Node.js does for its own callbacks.
#pragma once

#include <node_api.h>

namespace paravon {

// Calls `function` with the global object as receiver and `argument` as its only argument, inside
// the caller's handle scope, and in `context` when one is given (the asynchronous context of the
// call that asked for it, so AsyncLocalStorage and async_hooks see that call); what it returns is
// ignored. What it throws goes to process.on('uncaughtException') and, without a handler, ends the
// process. False when the environment runs no JavaScript any more (it is ending).
bool CallJavaScript(napi_env env, napi_value function, napi_value argument, napi_async_context context = nullptr);

}  // namespace paravon

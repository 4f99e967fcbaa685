// The host's notify and log callbacks. They keep the last value stored and are never cleared.
#include "common/modularity/notify_function.h"

namespace NotifyFunction {

callback g_pNotifyFunc = nullptr;
callback g_pLogFunc = nullptr;

void setNotify(callback function) {
    g_pNotifyFunc = function;
}

void setLog(callback function) {
    g_pLogFunc = function;
}

long Notify(long a, long b) {
    if (g_pNotifyFunc != nullptr) {
        g_pNotifyFunc(a, b);
    }
    return b;
}

long Log(long a, long b) {
    if (g_pLogFunc != nullptr) {
        g_pLogFunc(a, b);
    }
    return b;
}

callback pNotify() {
    return g_pNotifyFunc;
}

callback pLog() {
    return g_pLogFunc;
}

}  // namespace NotifyFunction

int _SetNotifyFunction(NotifyFunction::callback function) {
    NotifyFunction::setNotify(function);
    return 0;
}

int _SetLogFunction(NotifyFunction::callback function) {
    NotifyFunction::setLog(function);
    return 0;
}

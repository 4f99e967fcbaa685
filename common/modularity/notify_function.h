// The host's notify and log callbacks, installed by the bus's global commands 201 and 200. They are
// plain process-wide pointers: the host sets them once, before any module runs.
#pragma once

namespace NotifyFunction {

using callback = void (*)(long, long);

extern callback g_pNotifyFunc;
extern callback g_pLogFunc;

void setNotify(callback function);
void setLog(callback function);

// Call the stored callback with (a, b) when one is set; return `b` either way.
long Notify(long a, long b);
long Log(long a, long b);

callback pNotify();
callback pLog();

}  // namespace NotifyFunction

// Store the callback like NotifyFunction::setNotify and setLog; return 0.
int _SetNotifyFunction(NotifyFunction::callback function);
int _SetLogFunction(NotifyFunction::callback function);

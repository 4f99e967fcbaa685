// A signal that interrupts a blocked system call, for tests of code that waits in one: SIGUSR1 with
// a handler installed without SA_RESTART (as node installs SIGCHLD), sent to one thread once that
// thread is seen blocked in poll, which is where nanomsg waits for a send or receive.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <chrono>

namespace paravon_test {

// The calling thread's kernel thread id, for waitUntilPolling.
pid_t currentThreadId();

class InterruptingSignal {
public:
    // Installs the handler; the former one comes back with the object.
    InterruptingSignal();
    ~InterruptingSignal();
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

    // Whether thread `tid` of this process is blocked in poll now.
    static bool isPolling(pid_t tid);
    // True once it is, within `bound`.
    static bool waitUntilPolling(pid_t tid, std::chrono::milliseconds bound);

    // Sends the signal to `thread` and waits, within `bound`, until its handler has run; false when
    // it did not.
    bool interrupt(pthread_t thread, std::chrono::milliseconds bound);

    // How often the handler has run since the object was made.
    static unsigned delivered();
};

}  // namespace paravon_test

// The interrupting signal's handler counts its deliveries; whether a thread is blocked in poll is
// read from /proc/self/task/<tid>/syscall, whose first word is the number of the system call the
// thread is waiting in.
#include "support/interrupting_signal.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace paravon_test {
namespace {

std::atomic<unsigned> deliveries{0};
struct sigaction former {};

void countDelivery(int) {
    deliveries.fetch_add(1);
}

}  // namespace

pid_t currentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

InterruptingSignal::InterruptingSignal() {
    deliveries = 0;
    struct sigaction action {};
    action.sa_handler = &countDelivery;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted call fails with EINTR
    ::sigaction(SIGUSR1, &action, &former);
}

InterruptingSignal::~InterruptingSignal() {
    ::sigaction(SIGUSR1, &former, nullptr);
}

bool InterruptingSignal::isPolling(pid_t tid) {
    // "running" while the thread is not in a system call: not a number.
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) {
        return false;
    }
    return number == SYS_poll || number == SYS_ppoll;
}

bool InterruptingSignal::waitUntilPolling(pid_t tid, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!isPolling(tid)) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

bool InterruptingSignal::interrupt(pthread_t thread, std::chrono::milliseconds bound) {
    const unsigned before = deliveries.load();
    if (::pthread_kill(thread, SIGUSR1) != 0) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + bound;
    while (deliveries.load() == before) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

unsigned InterruptingSignal::delivered() {
    return deliveries.load();
}

}  // namespace paravon_test

// A wait for a nanomsg socket to have a message, which another thread can end at once. Both of the
// addon's sockets wait this way, so that closing a connection or ending the process never waits out
// a receive time-out.
#pragma once

#include <atomic>
#include <cstdint>

namespace ipc {

// An eventfd that, once raised, stays raised: every wait on it then ends at once.
class StopSignal {
public:
    // Throws nn::exception when no descriptor can be made.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Any thread.
    void Raise();
    bool Raised() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> raised_{false};
};

enum class Wait { Message, TimedOut, Stopped, Failed };

// Milliseconds on the steady clock, the unit of the deadlines below.
int64_t NowMs();

// Waits until `receiveFd` (a socket's NN_RCVFD) is readable, `stop` is raised or the steady clock
// reaches `deadlineMs`. A message that is there already wins over a stop. A signal does not end the
// wait early: it goes on with the time left. Failed leaves errno set.
Wait WaitForMessage(int receiveFd, const StopSignal& stop, int64_t deadlineMs);

}  // namespace ipc

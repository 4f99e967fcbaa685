// A nanomsg send or receive made whole again when a signal cuts its wait short. The service's and
// the addon's socket wrappers both use it: a process gets signals it did not ask for (node gets
// SIGCHLD whenever a child process ends, timers fire), and a reply that comes after the
// interruption still belongs to the exchange that waits for it.
#pragma once

#include <nanomsg/nn.h>

#include <cerrno>
#include <chrono>
#include <cstddef>

namespace nn {

// Runs `call` (one nn_send or nn_recv on `socket`) and repeats it while it fails with EINTR, with
// what is left of the time-out in `timeoutOption` (NN_SNDTIMEO or NN_RCVTIMEO), which is set back
// afterwards. Running out of time gives ETIMEDOUT, as an uninterrupted wait would. The result and
// nn_errno() are those of the last call.
template <typename Call>
int retryInterrupted(int socket, int timeoutOption, Call call) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int n = call();
    if (n >= 0 || nn_errno() != EINTR) {
        return n;
    }
    int timeoutMs = -1;
    std::size_t size = sizeof timeoutMs;
    if (nn_getsockopt(socket, NN_SOL_SOCKET, timeoutOption, &timeoutMs, &size) < 0) {
        timeoutMs = -1;
    }
    bool shortened = false;
    while (n < 0 && nn_errno() == EINTR) {
        if (timeoutMs >= 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                start + std::chrono::milliseconds(timeoutMs) - Clock::now());
            if (left.count() <= 0) {
                errno = ETIMEDOUT;
                break;
            }
            const int leftMs = static_cast<int>(left.count());
            nn_setsockopt(socket, NN_SOL_SOCKET, timeoutOption, &leftMs, sizeof leftMs);
            shortened = true;
        }
        n = call();
    }
    if (shortened) {
        const int err = errno;
        nn_setsockopt(socket, NN_SOL_SOCKET, timeoutOption, &timeoutMs, sizeof timeoutMs);
        errno = err;
    }
    return n;
}

}  // namespace nn

// The REP peer's receive loop: short receive time-outs so that it ends soon after it is told to.
#include "rep_peer.h"

#include <nanomsg/reqrep.h>

#include <gtest/gtest.h>

namespace paravon_test {

// Binds a REP socket and serves it on one thread, which records each request, wakes the waiters,
// then asks the answer function what to send. The thread starts last, once the socket is bound,
// and the destructor joins it before the members it uses go away.
RepPeer::RepPeer(const std::string& endpoint, Answer answer)
    : socket_(AF_SP, NN_REP), answer_(std::move(answer)) {
    const int timeout = 50;
    nn_setsockopt(socket_.fd(), NN_SOL_SOCKET, NN_RCVTIMEO, &timeout, sizeof timeout);
    EXPECT_GE(nn_bind(socket_.fd(), endpoint.c_str()), 0) << endpoint;
    thread_ = std::thread([this] {
        while (!stop_) {
            void* data = nullptr;
            const int n = nn_recv(socket_.fd(), &data, NN_MSG, 0);
            // A time-out lands here too, so stop_ is looked at again about every 50 ms.
            if (n < 0) {
                continue;
            }
            const std::string request(static_cast<const char*>(data), static_cast<std::size_t>(n));
            nn_freemsg(data);
            {
                // Released before answer_ runs, so requests() and waitForRequests() still work
                // while an answer is held back.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                arrived_.notify_all();
            }
            const std::optional<std::string> reply = answer_(request);
            if (reply) {
                nn_send(socket_.fd(), reply->data(), reply->size(), 0);
            }
        }
    });
}

RepPeer::RepPeer(const std::string& endpoint, const std::string& reply)
    : RepPeer(endpoint, [reply](const std::string&) { return std::optional<std::string>(reply); }) {}

RepPeer::~RepPeer() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> RepPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool RepPeer::waitForRequests(std::size_t count, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, bound, [&] { return requests_.size() >= count; });
}

}  // namespace paravon_test

// A dispatcher's requests served as paravon_app serves them, inside a benchmark's process: the reply
// socket on a thread of its own, the service's logging off, and one client socket that sends the
// requests and takes the replies.
#pragma once

#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include "DeviceService/ipc/ipc_reply_socket.h"

namespace bench_service {

// The road is measured without the service's log lines.
inline void quietLogging() {
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.setGlobally(el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureAllLoggers(quiet);
    el::Loggers::setDefaultConfigurations(quiet, true);
}

class ServedRequests {
public:
    ServedRequests(const std::string& endpoint, IpcReplySocket::Handler handler)
        : socket_(std::make_unique<IpcReplySocket>(endpoint, 200)) {
        server_ = std::thread([this, handler = std::move(handler)] { socket_->StartListening(handler); });
        client_ = nn_socket(AF_SP, NN_REQ);
        const int unlimited = -1;
        nn_setsockopt(client_, NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited);
        const int timeoutMs = 10000;
        nn_setsockopt(client_, NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
        nn_connect(client_, endpoint.c_str());
    }
    ~ServedRequests() {
        nn_close(client_);
        socket_->Stop();
        server_.join();
    }
    ServedRequests(const ServedRequests&) = delete;
    ServedRequests& operator=(const ServedRequests&) = delete;

    // The request sent and its whole reply received: the reply's length, -1 on failure. The reply is
    // copied into `reply` only when one is given.
    long roundTrip(const std::string& request, std::string* reply = nullptr) {
        if (nn_send(client_, request.data(), request.size(), 0) < 0) {
            return -1;
        }
        void* message = nullptr;
        const int length = nn_recv(client_, &message, NN_MSG, 0);
        if (length < 0) {
            return -1;
        }
        if (reply != nullptr) {
            reply->assign(static_cast<const char*>(message), static_cast<std::size_t>(length));
        }
        if (length > 0) {
            benchmark::DoNotOptimize(static_cast<char*>(message)[length - 1]);
        }
        nn_freemsg(message);
        return length;
    }

private:
    std::unique_ptr<IpcReplySocket> socket_;
    std::thread server_;
    int client_ = -1;
};

}  // namespace bench_service

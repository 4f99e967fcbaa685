// A dispatcher's requests served as paravon_app serves them, inside a benchmark's process: the reply
// socket on a thread of its own, the service's logging off, and one client socket that sends the
// requests and takes the replies; and the dispatcher itself, started in a work folder of its own.
#pragma once

#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include "DeviceService/ipc/ipc_reply_socket.h"
#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"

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

// A service as paravon_app runs it, in this process: a work folder of its own (removed with the
// object), where the benchmark writes its fixtures before `Start` writes the configuration, builds
// and starts the dispatcher, sends the set-up requests and serves it behind the reply socket. Unless
// the benchmark takes the notifications at `notificationEndpoint()`, nobody does: each gives up after
// the time given (5 ms by default).
class ServedDispatcher {
public:
    // Answers the requests it knows itself (true) before the dispatcher sees them.
    using Intercept = std::function<bool(const std::string& request, std::string& reply)>;
    // A request sent before serving, and the reply it must get (any reply when empty).
    struct SetUp {
        std::string request;
        std::string reply;
    };

    explicit ServedDispatcher(const std::string& name, int notificationTimeoutMs = 5)
        : notificationTimeoutMs_(notificationTimeoutMs) {
        quietLogging();
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        work_ = mkdtemp(pattern.data());
    }
    ~ServedDispatcher() {
        served_.reset();
        dispatcher_.reset();
        std::filesystem::remove_all(work_);
    }
    ServedDispatcher(const ServedDispatcher&) = delete;
    ServedDispatcher& operator=(const ServedDispatcher&) = delete;

    const std::string& work() const { return work_; }

    // True when the configuration was read, the dispatcher started and every set-up request answered
    // as it must; the dispatcher is served in any case.
    bool Start(const std::string& configuration, const std::vector<SetUp>& setUp, Intercept intercept) {
        const std::string config = work_ + "/paravon.conf";
        std::ofstream(config) << configuration;
        bool ready = ParavonConfig::get().Init(config);
        dispatcher_ = std::make_unique<Paravon>(notificationEndpoint(), notificationTimeoutMs_);
        ready = ready && dispatcher_->Initialize();
        for (const SetUp& step : setUp) {
            std::string reply;
            ready = ready && dispatcher_->ProcessMsg(step.request, reply) &&
                    (step.reply.empty() || reply == step.reply);
        }
        served_ = std::make_unique<ServedRequests>(
            endpoint("request"), [this, intercept = std::move(intercept)](const std::string& request,
                                                                          std::string& reply) {
                return intercept(request, reply) || dispatcher_->ProcessMsg(request, reply);
            });
        return ready;
    }

    Paravon& dispatcher() { return *dispatcher_; }

    std::string notificationEndpoint() const { return endpoint("notification"); }

    // As ServedRequests::roundTrip.
    long roundTrip(const std::string& request, std::string* reply = nullptr) {
        return served_->roundTrip(request, reply);
    }

private:
    std::string endpoint(const char* name) const { return "ipc://" + work_ + "/" + name + ".ipc"; }

    const int notificationTimeoutMs_;
    std::string work_;
    std::unique_ptr<Paravon> dispatcher_;
    std::unique_ptr<ServedRequests> served_;
};

}  // namespace bench_service

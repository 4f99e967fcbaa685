// The request/reply loop of the service: receive, log, call the handler, log, send. Errors of
// one pass are logged and the next pass begins, so no single request can end the service.
#include "DeviceService/ipc/ipc_reply_socket.h"

#include <nanomsg/reqrep.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <utility>

#include <easylogging++.h>

#include "DeviceService/ipc/log_text.h"

namespace {

// Only this much of a request reaches the log, and replies from this size on are logged by length,
// so image requests and replies of many megabytes stay out of it.
constexpr std::size_t kLoggedRequestChars = 1024;
constexpr std::size_t kReplyLoggedByLength = 513;

constexpr char kIpcScheme[] = "ipc://";

// Only the service's own user and group may talk to it: the socket file gets mode 0660, whatever
// the umask made of it.
void restrictSocketFile(const std::string& endpoint) {
    const std::size_t schemeLength = sizeof kIpcScheme - 1;
    if (endpoint.compare(0, schemeLength, kIpcScheme) != 0) {
        return;
    }
    const std::string path = endpoint.substr(schemeLength);
    if (::chmod(path.c_str(), 0660) != 0) {
        LOG(ERROR) << "<IpcReplySocket> can't set the mode of " << path << ": " << std::strerror(errno);
    }
}

// The process's file-creation mask as the kernel shows it, read without changing it: umask() can only
// be read by setting it, and every thread would see the value set meanwhile. Nothing where the kernel
// does not show it.
std::optional<mode_t> currentUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 6, "Umask:") == 0) {
            try {
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// What a log line shows of `text`, after the owner's filter had its say: the characters of at most
// `limit` bytes, escaped so that the text stays on its line.
std::string shownText(const IpcReplySocket::LogFilter& filter, const std::string& text, std::size_t limit) {
    std::string replacement;
    const IpcReplySocket::LogShow show = filter ? filter(text, replacement) : IpcReplySocket::LogShow::Text;
    return paravon::ShownText(show, text, replacement, limit);
}

}  // namespace

IpcReplySocket::IpcReplySocket(std::string endpoint, int receiveTimeoutMs)
    : endpoint_(std::move(endpoint)), socket_(AF_SP, NN_REP) {
    try {
        socket_.setsockopt(NN_SOL_SOCKET, NN_RCVTIMEO, &receiveTimeoutMs, sizeof receiveTimeoutMs);
        const int unlimited = -1;
        socket_.setsockopt(NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited);
        socket_.setsockopt(NN_SOL_SOCKET, NN_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
    } catch (const nn::exception& e) {
        LOG(ERROR) << "<IpcReplySocket> ctor error: " << e.what();
    }
}

void IpcReplySocket::SetLogFilters(LogFilter request, LogFilter reply) {
    requestFilter_ = std::move(request);
    replyFilter_ = std::move(reply);
}

void IpcReplySocket::LogRequest(const std::string& request) {
    LOG(INFO) << "<IpcReplySocket> request <--- : "
              << shownText(requestFilter_, request, kLoggedRequestChars);
}

void IpcReplySocket::LogReply(const std::string& reply) {
    if (reply.size() >= kReplyLoggedByLength) {
        LOG(INFO) << "<IpcReplySocket> reply ---> : " << paravon::LengthText(reply.size());
        return;
    }
    // Shown whole: a reply this short is never cut, and what stands for it (a masked value) may be
    // longer than the reply itself.
    LOG(INFO) << "<IpcReplySocket> reply ---> : " << shownText(replyFilter_, reply, std::string::npos);
}

bool IpcReplySocket::StartListening(const Handler& handler) {
    // The socket file is created by the bind: others get no access to it from its first moment on.
    // The mask only gains bits meanwhile, so a file another thread creates at that moment loses at
    // most the access of others, which no file of the service grants. Where the mask cannot be read
    // it stays as it is, and the mode set after the bind is the only restriction.
    const std::optional<mode_t> umask = currentUmask();
    if (umask) {
        ::umask(*umask | 0007);
    }
    try {
        socket_.bind(endpoint_.c_str());
    } catch (const nn::exception& e) {
        if (umask) {
            ::umask(*umask);
        }
        LOG(FATAL) << "<IpcReplySocket> can't bind: " << e.what();
        return false;
    }
    if (umask) {
        ::umask(*umask);
    }
    restrictSocketFile(endpoint_);

    // This thread's own, kept across requests (see kKeptReplyCapacity).
    std::string reply;
    while (!stop_) {
        nn::message message;
        try {
            const int length = socket_.recv(message.slot(), NN_MSG, 0);
            if (length < 0) {
                LOG(ERROR) << "<IpcReplySocket> recv2() returned: " << -1;
                continue;
            }
            const std::string request(message.bytes(), static_cast<std::size_t>(length));
            LogRequest(request);

            reply.clear();
            if (handler(request, reply)) {
                LogReply(reply);
                if (socket_.send(reply.data(), reply.size(), 0) < 0) {
                    LOG(ERROR) << "<IpcReplySocket> send() returned: " << -1;
                }
            }
        } catch (const nn::exception& e) {
            if (e.num() == ETIMEDOUT) {
                LOG(INFO) << "<IpcReplySocket> srv part: " << e.what();
            } else {
                LOG(ERROR) << "<IpcReplySocket> error: " << e.what() << " (" << e.num() << ")";
            }
        } catch (const std::exception& e) {
            // A handler is not meant to throw; one that does leaves its request unanswered.
            LOG(ERROR) << "<IpcReplySocket> error: " << e.what();
        } catch (...) {
            LOG(ERROR) << "<IpcReplySocket> error: unknown exception";
        }
        if (reply.capacity() > kKeptReplyCapacity) {
            std::string().swap(reply);
        }
    }
    return true;
}

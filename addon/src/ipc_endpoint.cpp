// Endpoint checks of the addon's IPC sockets.
#include "addon/src/ipc_endpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "addon/include/nn.h"

namespace ipc {
namespace {

constexpr std::string_view kIpcPrefix = "ipc://";
// sizeof(sockaddr_un::sun_path) less the terminating zero.
constexpr std::size_t kMaxIpcPath = 107;

bool isIpc(const std::string& endpoint) {
    // An endpoint shorter than the prefix compares unequal, since compare clamps the count to the
    // characters there are.
    return endpoint.compare(0, kIpcPrefix.size(), kIpcPrefix) == 0;
}

std::string ipcPath(const std::string& endpoint) {
    return endpoint.substr(kIpcPrefix.size());
}

}  // namespace

void checkPathLength(const std::string& endpoint) {
    // The prefix test comes first, so the unsigned subtraction cannot wrap. An endpoint of 113
    // bytes leaves a path of 107 and passes; 114 bytes throw.
    if (isIpc(endpoint) && endpoint.size() - kIpcPrefix.size() > kMaxIpcPath) {
        throw nn::exception(ENAMETOOLONG);
    }
}

void checkPeerSocket(const std::string& endpoint) {
    if (!isIpc(endpoint)) {
        return;
    }
    struct stat info {};
    // lstat does not follow a symbolic link, so a link is judged as itself and fails the socket
    // test below.
    if (::lstat(ipcPath(endpoint).c_str(), &info) != 0) {
        return;
    }
    if (!S_ISSOCK(info.st_mode) || (info.st_uid != 0 && info.st_uid != ::geteuid())) {
        throw nn::exception(EPERM);
    }
}

void restrictSocketFile(const std::string& endpoint) {
    if (isIpc(endpoint)) {
        ::chmod(ipcPath(endpoint).c_str(), 0660);
    }
}

}  // namespace ipc

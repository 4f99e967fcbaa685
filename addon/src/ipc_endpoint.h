// Checks the addon makes on an ipc:// endpoint before nanomsg sees it: a path that does not fit a
// Unix socket address (nanomsg would stop the process), a socket file that someone other than
// root or this user put there, and the mode of a socket file the addon binds.
#pragma once

#include <string>

namespace ipc {

// Throws nn::exception(ENAMETOOLONG) for an ipc:// path of more than 107 bytes.
void checkPathLength(const std::string& endpoint);

// Throws nn::exception(EPERM) when the ipc:// path exists and is not a socket owned by root or by
// the effective user. A path that does not exist yet passes: the service may not listen yet.
void checkPeerSocket(const std::string& endpoint);

// Makes the socket file of a bound ipc:// endpoint mode 0660, so only its owner and group can
// connect. Other transports are left alone.
void restrictSocketFile(const std::string& endpoint);

}  // namespace ipc

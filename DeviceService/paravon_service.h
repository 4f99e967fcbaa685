// The whole life of the service process: configuration, logging, the dispatcher, the request
// socket and serving. `paravon_app` runs it on the fixed paths below; tests run it on their own.
#pragma once

#include <string>

namespace paravon {

inline constexpr char kConfigPath[] = "/etc/quorvex/paravon.conf";
inline constexpr char kRequestEndpoint[] = "ipc:///run/quorvex_reqrep.ipc";
inline constexpr char kNotificationEndpoint[] = "ipc:///run/quorvex_notification.ipc";

// Starts the service and serves requests on the calling thread. Returns the process's exit
// status, 1, only when start-up fails: no readable configuration, a reader that cannot be
// initialised, or a request endpoint that cannot be bound.
int RunService(const std::string& configPath, const std::string& requestEndpoint,
               const std::string& notificationEndpoint);

}  // namespace paravon

// Start-up of the service in its fixed order: configuration, logging configuration, banner,
// dispatcher, request socket, adapters and settings, then serving. Every failure before serving
// is logged and ends the process with status 1, after the members built so far are torn down.
#include "DeviceService/paravon_service.h"

#include <exception>

#include <easylogging++.h>

#include "DeviceService/ipc/ipc_reply_socket.h"
#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_log_files.h"

namespace paravon {

int RunService(const std::string& configPath, const std::string& requestEndpoint,
               const std::string& notificationEndpoint) {
    ParavonConfig& config = ParavonConfig::get();
    if (!config.Init(configPath)) {
        LOG(ERROR) << "[CRITICAL] Can't find reader config file";
        return 1;
    }

    std::string loggerConfig;
    if (config.GetString("LoggerDaemon", loggerConfig)) {
        // What the file does not set keeps the library's defaults.
        el::Configurations settings(loggerConfig, true);
        CreateLogFiles(settings);
        el::Loggers::reconfigureLogger("default", settings);
        LOG(INFO) << "Logger config successfully loaded";
    }
    LOG(INFO) << "paravon_app starting";

    // A request endpoint that cannot be bound is logged as fatal and ends start-up like any other
    // failure, through the tear-down below, rather than through an abort.
    el::Loggers::addFlag(el::LoggingFlag::DisableApplicationAbortOnFatalLog);

    try {
        Paravon dispatcher(notificationEndpoint);
        IpcReplySocket socket(requestEndpoint);
        socket.SetLogFilters(
            [&dispatcher](const std::string& text, std::string& shown) {
                return dispatcher.RequestForLog(text, shown);
            },
            [&dispatcher](const std::string& text, std::string& shown) {
                return dispatcher.ReplyForLog(text, shown);
            });
        if (!dispatcher.Initialize()) {
            LOG(ERROR) << "Can't initialize reader";
            return 1;
        }
        const IpcReplySocket::Handler handler = [&dispatcher](const std::string& request,
                                                              std::string& reply) {
            return dispatcher.ProcessMsg(request, reply);
        };
        // Serving has no end of its own: it returns only when the endpoint cannot be bound.
        socket.StartListening(handler);
        return 1;
    } catch (const std::exception& e) {
        LOG(ERROR) << "Can't start the service: " << e.what();
        return 1;
    }
}

}  // namespace paravon

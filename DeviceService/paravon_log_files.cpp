// File names are resolved here rather than by the logging library, which would resolve them only
// as it opens the files; the names written back hold no pattern, so both agree on every file.
#include "DeviceService/paravon_log_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include <easylogging++.h>

namespace paravon {
namespace {

constexpr std::string_view kDateTime = "%datetime";
// The logging library's own format for a date-and-time pattern in a file name without one.
constexpr char kDefaultDateTimeFormat[] = "%Y-%M-%d_%H-%m";

std::string now(const std::string& format) {
    const el::base::SubsecondPrecision precision(3);
    std::string text = el::base::utils::DateTime::getDateTime(format.c_str(), &precision);
    // The time goes into a file name, not into a folder.
    std::replace(text.begin(), text.end(), '/', '-');
    return text;
}

// A pattern written "%%datetime" is text, as the logging library reads it.
std::string resolveDateTime(const std::string& name) {
    std::string resolved;
    std::size_t at = 0;
    for (std::size_t found = name.find(kDateTime); found != std::string::npos;
         found = name.find(kDateTime, at)) {
        std::size_t next = found + kDateTime.size();
        if (found > 0 && name[found - 1] == '%') {
            resolved.append(name, at, next - at);
            at = next;
            continue;
        }
        resolved.append(name, at, found - at);
        std::string format = kDefaultDateTimeFormat;
        if (next < name.size() && name[next] == '{') {
            const std::size_t close = name.find('}', next);
            const std::size_t end = close == std::string::npos ? name.size() : close;
            format = name.substr(next + 1, end - next - 1);
            next = close == std::string::npos ? name.size() : close + 1;
        }
        resolved += now(format);
        at = next;
    }
    resolved.append(name, at, std::string::npos);
    return resolved;
}

void createFile(const std::string& file) {
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        ::mkdir(file.substr(0, slash).c_str(), 0750);
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0640);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

void CreateLogFiles(el::Configurations& settings) {
    for (el::Configuration* setting : settings) {
        if (setting->configurationType() != el::ConfigurationType::Filename || setting->value().empty()) {
            continue;
        }
        setting->setValue(resolveDateTime(setting->value()));
        createFile(setting->value());
    }
}

}  // namespace paravon

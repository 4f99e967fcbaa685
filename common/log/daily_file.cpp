// The daily log file writer, the posix default writer, the process-wide logger and the global
// buffered writer.
#include "common/log/daily_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "common/fs/file_ops.h"
#include "common/fs/path.h"
#include "common/log/formatter.h"
#include "common/log/logger.h"
#include "common/system/quorvex_config.h"

namespace common::log {

namespace writer {

namespace {

constexpr std::size_t kStreamBufferSize = 1024;

std::tm localDate(std::chrono::system_clock::time_point time) {
    return localTime(std::chrono::system_clock::to_time_t(time));
}

// The file is made readable by the owner and group only before the stream opens it, which would
// make it with whatever the umask leaves. A file that exists keeps its mode.
void createFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0640);
    if (fd >= 0) {
        ::close(fd);
    }
}

}  // namespace

template <class Mutex>
daily_file<Mutex>::daily_file() : daily_file(&std::chrono::system_clock::now) {}

template <class Mutex>
daily_file<Mutex>::daily_file(clock_source clock)
    : ostream<Mutex>(file_),
      streamBuffer_(kStreamBufferSize, '\0'),
      folder_(common::fs::path<char>(common::QuorvexConfig::GetAppDataPath(), '/') /
              common::fs::path<char>("logs")),
      clock_(clock) {
    // The ostream base keeps only the stream's address, so handing it the not yet built member
    // is sound; the buffer must be set before any file is opened.
    file_.rdbuf()->pubsetbuf(streamBuffer_.data(), static_cast<std::streamsize>(streamBuffer_.size()));
}

template <class Mutex>
void daily_file<Mutex>::write_internal(const message& m) {
    const std::tm today = localDate(clock_());
    if (today.tm_mday != day_ || today.tm_mon + 1 != month_ || today.tm_year + 1900 != year_) {
        openWriter();
    }
    ostream<Mutex>::write_internal(m);
}

template <class Mutex>
void daily_file<Mutex>::flush_internal() {
    file_.flush();
}

template <class Mutex>
void daily_file<Mutex>::openWriter() {
    const std::string folder = folder_.string();
    if (!common::fs::mkDir(common::fs::Path(folder))) {
        throw std::runtime_error(fmt::format("Failed creale log directory on path: '{}'", folder));
    }
    const std::tm today = localDate(clock_());
    const std::string name =
        fmt::format("{2:04d}-{1:02d}-{0:02d}.log", today.tm_mday, today.tm_mon + 1, today.tm_year + 1900);
    const common::fs::path<char> file = folder_ / common::fs::path<char>(name, '/');
    // Always move to the new date's file; appending keeps what an earlier run wrote there.
    file_.close();
    file_.clear();
    createFile(file.string());
    file_.open(file.string(), std::ios::out | std::ios::app);
    day_ = today.tm_mday;
    month_ = today.tm_mon + 1;
    year_ = today.tm_year + 1900;
}

template <class Mutex>
posix<Mutex>::posix() : posix(&std::chrono::system_clock::now) {}

template <class Mutex>
posix<Mutex>::posix(typename daily_file<Mutex>::clock_source clock) {
    this->add(std::make_shared<daily_file<Mutex>>(clock));
}

template class daily_file<std::mutex>;
template class posix<std::mutex>;

}  // namespace writer

std::shared_ptr<writer::buffered<std::mutex>> globalBufferedWriter() {
    static const std::shared_ptr<writer::buffered<std::mutex>> global_bufferedWriter =
        std::make_shared<writer::buffered<std::mutex>>();
    return global_bufferedWriter;
}

std::shared_ptr<logger> logger::instance() {
    static const std::shared_ptr<logger> globalLogger =
        std::make_shared<logger>(std::make_shared<writer::posix<std::mutex>>());
    return globalLogger;
}

}  // namespace common::log

// The process-wide logger's default writer: `posix`, a multiplexer holding one `daily_file`
// writer, which appends to one file per local calendar day, "<data folder>/logs/YYYY-MM-DD.log",
// and moves to the next day's file on the first line after the date changes.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "common/fs/generic_path.h"
#include "common/log/writer.h"

namespace common::log {

namespace writer {

template <class Mutex>
class daily_file : public ostream<Mutex> {
public:
    // Where the writer reads the time of day, to pick the file.
    using clock_source = std::chrono::system_clock::time_point (*)();

    daily_file();
    explicit daily_file(clock_source clock);

    // The folder the files go to.
    const common::fs::path<char>& folder() const { return folder_; }

protected:
    void write_internal(const message& m) override;
    void flush_internal() override;
    // Makes the folder and opens (appending) the file of the current date, made with mode 0640 when
    // it is new. Throws std::runtime_error when the folder cannot be made; a file that cannot be
    // opened loses the lines of that date without a report.
    void openWriter();

private:
    std::vector<char> streamBuffer_;
    std::ofstream file_;
    common::fs::path<char> folder_;
    int day_ = 0;
    int month_ = 0;
    int year_ = 0;
    clock_source clock_;
};

template <class Mutex>
class posix : public mux<Mutex> {
public:
    posix();
    // A posix writer whose daily file reads `clock`.
    explicit posix(typename daily_file<Mutex>::clock_source clock);
};

extern template class daily_file<std::mutex>;
extern template class posix<std::mutex>;

}  // namespace writer

// The in-memory writer that a log session adds to the logger; made on the first call.
std::shared_ptr<writer::buffered<std::mutex>> globalBufferedWriter();

}  // namespace common::log

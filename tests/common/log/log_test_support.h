// The logger tests' writer double, which records what reaches it and can be told to throw, and a
// keeper of the process-wide logger's state for tests that lock its switch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/log/logger.h"
#include "common/log/writer.h"

namespace paravon_test {

struct RecordedLine {
    std::string tag;
    common::log::level level;
    std::string text;
};

// Records every message and flush; `onWrite` runs before the record is taken and may throw.
class RecordingWriter : public common::log::writer::base {
public:
    void formatter(std::unique_ptr<common::log::base_formatter>) override {}
    void write(const common::log::message& m) override {
        if (onWrite) {
            onWrite();
        }
        lines.push_back(
            {std::string(m.tag.data(), m.tag.size()), m.level, std::string(m.text.data(), m.text.size())});
    }
    void flush() override { ++flushes; }

    std::vector<RecordedLine> lines;
    int flushes = 0;
    std::function<void()> onWrite;
};

// Keeps the state of the process-wide logger (its switch and the switch's lock, levels, writers and
// error handler) and puts it back when it goes: nothing else undoes a lock of the switch, and the
// next test, or the same test run again in this process, would find the switch locked. Only while no
// other thread logs.
class KeptProcessWideLogger {
public:
    KeptProcessWideLogger() : kept_(*common::log::logger::instance()) {}
    ~KeptProcessWideLogger() { *common::log::logger::instance() = common::log::logger(kept_); }
    KeptProcessWideLogger(const KeptProcessWideLogger&) = delete;
    KeptProcessWideLogger& operator=(const KeptProcessWideLogger&) = delete;

private:
    const common::log::logger kept_;
};

}  // namespace paravon_test

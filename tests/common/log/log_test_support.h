// Test doubles and helpers for the logger tests: a writer that records what reaches it (and can
// be told to throw), and a scoped local time zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Sets TZ for the life of the object and restores the former value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* former = std::getenv("TZ");
        hadFormer_ = former != nullptr;
        if (hadFormer_) {
            former_ = former;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (hadFormer_) {
            ::setenv("TZ", former_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadFormer_ = false;
    std::string former_;
};

}  // namespace paravon_test

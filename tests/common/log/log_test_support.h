// The logger tests' writer double: it records what reaches it and can be told to throw.
#pragma once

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

}  // namespace paravon_test

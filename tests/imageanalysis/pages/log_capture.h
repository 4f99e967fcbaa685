// Captures what the process-wide logger writes while the object lives: the logger is pointed at
// a recording writer, switched on at Info, and put back as it was afterwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/log/log_test_support.h"
#include "common/log/logger.h"

namespace paravon_test {

class LogCapture {
public:
    LogCapture() : log_(common::log::logger::instance()), writer_(std::make_shared<RecordingWriter>()) {
        formerWriter_ = log_->getDefaultWriter();
        formerEnabled_ = log_->isEnabled();
        formerLevel_ = log_->lvl();
        log_->setDefaultWriter(writer_);
        setEnabled(true);
        log_->lvl(common::log::level::Info);
    }
    ~LogCapture() {
        log_->lvl(formerLevel_);
        setEnabled(formerEnabled_);
        log_->setDefaultWriter(formerWriter_);
    }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    std::vector<RecordedLine> const& lines() const { return writer_->lines; }

private:
    // Another test of the program may have locked the switch; the lock is kept as found.
    void setEnabled(bool value) {
        if (log_->isEnableLocked()) {
            log_->enableLocked(value);
        } else {
            log_->enable(value);
        }
    }

    std::shared_ptr<common::log::logger> log_;
    std::shared_ptr<RecordingWriter> writer_;
    std::shared_ptr<common::log::writer::base> formerWriter_;
    bool formerEnabled_ = false;
    common::log::level formerLevel_ = common::log::level::Info;
};

// The line's text without its elapsed-time suffix " (<number>ms)"; the text unchanged when it has
// none.
inline std::string withoutElapsed(std::string const& text) {
    const auto open = text.rfind(" (");
    if (open == std::string::npos || text.size() < open + 5 || text.compare(text.size() - 3, 3, "ms)") != 0) {
        return text;
    }
    const std::string number = text.substr(open + 2, text.size() - open - 5);
    if (number.empty() || number.find_first_not_of("0123456789.e+-") != std::string::npos) {
        return text;
    }
    return text.substr(0, open);
}

}  // namespace paravon_test

// Capture of the process-wide logger's lines for the module bus tests. The bus logs from its
// initializer's threads too, so the capture records under a lock and can wait for a line.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log/log_test_support.h"
#include "common/log/logger.h"

namespace paravon_test {

class LockedRecordingWriter : public common::log::writer::base {
public:
    void formatter(std::unique_ptr<common::log::base_formatter>) override {}
    void write(const common::log::message& m) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(
            {std::string(m.tag.data(), m.tag.size()), m.level, std::string(m.text.data(), m.text.size())});
        changed_.notify_all();
    }
    void flush() override {}

    std::vector<RecordedLine> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    // Waits up to five seconds until `count` lines have the text; false when they never came.
    bool waitFor(const std::string& text, std::size_t count = 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            return static_cast<std::size_t>(std::count_if(
                       lines_.begin(), lines_.end(), [&](const auto& line) { return line.text == text; })) >=
                   count;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedLine> lines_;
};

// The process-wide logger switched on at Debug with a locked recording writer for one test. Once a
// global command has locked the logger's switch, the switch is set through the lock.
class BusLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        writer_->lvl(common::log::level::Debug);
        switchGlobal(true);
        global_->lvl(common::log::level::Debug);
        global_->addWriter(writer_);
    }
    void TearDown() override {
        global_->removeWriter(writer_);
        global_->lvl(common::log::level::Info);
        switchGlobal(false);
    }

    void switchGlobal(bool on) {
        if (global_->isEnableLocked()) {
            global_->enableLocked(on);
        } else {
            global_->enable(on);
        }
    }

    // Texts of the lines with the tag at `lvl` that begin with `prefix`, in order.
    std::vector<std::string> lines(common::log::level lvl = common::log::level::Debug,
                                   const std::string& prefix = "",
                                   const std::string& tag = "Modularity") const {
        std::vector<std::string> texts;
        for (const auto& line : writer_->lines()) {
            if (line.tag == tag && line.level == lvl && line.text.rfind(prefix, 0) == 0) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

    std::shared_ptr<common::log::logger> global_ = common::log::logger::instance();
    std::shared_ptr<LockedRecordingWriter> writer_ = std::make_shared<LockedRecordingWriter>();
};

}  // namespace paravon_test

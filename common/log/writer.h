// The log writer family: the level-filtered root `writer::base`, the locking `base_interface`
// every concrete writer derives from, and the in-memory (`buffered`), multiplexing (`mux`) and
// stream (`ostream`) writers. Lock order: a writer's mutex, then a child writer's mutex.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/log/formatter.h"
#include "common/log/level.h"
#include "common/log/message.h"

namespace common::log::writer {

class base {
public:
    virtual ~base() = default;

    virtual void formatter(std::unique_ptr<base_formatter> formatter) = 0;
    virtual void write(const message& m) = 0;
    virtual void flush() = 0;

    level lvl() const { return level_.load(); }
    void lvl(level value) { level_.exchange(value); }
    bool isLevelLogging(level value) const { return admits(lvl(), value); }

private:
    std::atomic<level> level_{level::Info};
};

// Serialises write, flush and formatter changes of one writer under its own mutex.
template <class Mutex>
class base_interface : public base {
public:
    base_interface() : formatter_(std::make_unique<default_formatter>()) {}

    void formatter(std::unique_ptr<base_formatter> formatter) override {
        std::lock_guard<Mutex> lock(mutex_);
        formatter_internal(std::move(formatter));
    }
    void write(const message& m) override {
        std::lock_guard<Mutex> lock(mutex_);
        write_internal(m);
    }
    void flush() override {
        std::lock_guard<Mutex> lock(mutex_);
        flush_internal();
    }

protected:
    virtual void write_internal(const message& m) = 0;
    virtual void flush_internal() = 0;
    virtual void formatter_internal(std::unique_ptr<base_formatter> formatter) {
        formatter_ = std::move(formatter);
    }

    // Guards the formatter and everything the derived writer writes to.
    Mutex mutex_;
    std::unique_ptr<base_formatter> formatter_;
};

// Keeps the lines of a log session in memory once switched on. The kept text is bounded: past
// `limit` bytes the oldest whole lines are dropped, so a long session cannot exhaust memory.
template <class Mutex>
class buffered : public base_interface<Mutex> {
public:
    static constexpr std::size_t default_limit = std::size_t{1} << 20;

    explicit buffered(std::size_t limit = default_limit) : limit_(limit) {}

    bool isEnabled() const { return enabled_.load(); }
    void enable(bool value) { enabled_.store(value); }

    // A copy of the kept lines.
    std::string text() {
        std::lock_guard<Mutex> lock(this->mutex_);
        return kept_;
    }

protected:
    void write_internal(const message& m) override {
        if (!enabled_.load()) {
            return;
        }
        line_.clear();
        this->formatter_->format(m, line_);
        kept_.append(line_.data(), line_.size());
        if (kept_.size() > limit_) {
            dropOldestLines();
        }
    }
    void flush_internal() override {}

private:
    // Cuts whole lines from the front down to three quarters of the limit, so the cut (a move of
    // the whole text) happens once per quarter limit of new text, not on every line. A newest line
    // longer than that is kept whole.
    void dropOldestLines() {
        const std::size_t target = limit_ - limit_ / 4;
        const std::size_t excess = kept_.size() - std::min(kept_.size(), target);
        std::size_t cut = kept_.find(default_eol, excess == 0 ? 0 : excess - 1);
        cut = cut == std::string::npos ? kept_.size() : cut + 1;
        if (cut >= kept_.size()) {
            const std::size_t previous =
                kept_.size() >= 2 ? kept_.rfind(default_eol, kept_.size() - 2) : std::string::npos;
            cut = previous == std::string::npos ? 0 : previous + 1;
        }
        kept_.erase(0, cut);
    }

    line_buffer line_;
    std::string kept_;
    std::atomic<bool> enabled_{false};
    const std::size_t limit_;
};

// Hands each record to its children whose level admits it. It never formats.
template <class Mutex>
class mux : public base_interface<Mutex> {
protected:
    void add(std::shared_ptr<base> child) {
        std::lock_guard<Mutex> lock(this->mutex_);
        children_.push_back(std::move(child));
    }

    void write_internal(const message& m) override {
        for (const auto& child : children_) {
            if (child->isLevelLogging(m.level)) {
                child->write(m);
            }
        }
    }
    void flush_internal() override {
        for (const auto& child : children_) {
            child->flush();
        }
    }

private:
    std::vector<std::shared_ptr<base>> children_;
};

// Writes each line to a standard stream that it does not own.
template <class Mutex>
class ostream : public base_interface<Mutex> {
public:
    explicit ostream(std::ostream& stream) : stream_(&stream) {}

protected:
    void write_internal(const message& m) override {
        line_.clear();
        this->formatter_->format(m, line_);
        stream_->write(line_.data(), static_cast<std::streamsize>(line_.size()));
    }
    void flush_internal() override { stream_->flush(); }

    std::ostream* stream_;
    line_buffer line_;
};

extern template class base_interface<std::mutex>;
extern template class buffered<std::mutex>;
extern template class mux<std::mutex>;
extern template class ostream<std::mutex>;

}  // namespace common::log::writer

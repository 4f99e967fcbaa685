// Log record construction: the time stamp and the hash of the calling thread.
#include "common/log/message.h"

#include <functional>
#include <thread>

namespace common::log {

message::message(fmt::string_view tag, common::log::level lvl, fmt::string_view text)
    : message(std::chrono::system_clock::now(), tag, lvl, text) {}

message::message(std::chrono::system_clock::time_point time, fmt::string_view tag, common::log::level lvl,
                 fmt::string_view text)
    : time(time),
      level(lvl),
      tag(tag),
      text(text),
      threadHash(std::hash<std::thread::id>{}(std::this_thread::get_id())) {}

}  // namespace common::log

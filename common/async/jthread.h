// The library's joining thread: started on construction, joined on destruction while it is still
// joinable, so an owner that drops or replaces it waits for the thread to end.
#pragma once

#include <thread>

namespace common::async {

using jthread = std::jthread;

}  // namespace common::async

// A named stopwatch that adds up the milliseconds of its runs and prints itself, for timing
// steps in logs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace common {

class Timer {
public:
    // Where the timer reads the time.
    using clock_source = std::chrono::system_clock::time_point (*)();

    // Running from now, nothing accumulated.
    explicit Timer(std::string name);
    Timer(std::string name, clock_source clock);

    // Nothing accumulated; runs from now.
    void reset();
    // Nothing accumulated; stopped.
    void clear();
    // Runs from now; keeps what was accumulated.
    void start();
    // Adds the current run, if any, to the accumulated time and stops.
    void stop();
    // The accumulated milliseconds plus those of the current run.
    int64_t getTimeDeltaMs() const;
    // The name, a blank, getTimeDeltaMs() and "ms".
    std::string toString() const;

private:
    // Whole milliseconds since startTime, truncated toward zero.
    int64_t currentRunMs() const;

    std::string name;
    bool running = false;
    std::chrono::system_clock::time_point startTime;
    int64_t accumulatedMs = 0;
    clock_source clock;
};

}  // namespace common

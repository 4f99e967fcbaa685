// The stopwatch of timer.h.
#include "common/strings/timer.h"

#include <utility>

namespace common {

// Elapsed time is the sum of finished runs in accumulatedMs plus the run open since startTime,
// which counts only while running is true.
Timer::Timer(std::string name) : Timer(std::move(name), &std::chrono::system_clock::now) {}

Timer::Timer(std::string name, clock_source clock)
    : name(std::move(name)), running(true), startTime(clock()), clock(clock) {}

void Timer::reset() {
    accumulatedMs = 0;
    start();
}

void Timer::clear() {
    accumulatedMs = 0;
    running = false;
}

void Timer::start() {
    // On a timer already running, this drops the open run, because startTime moves before anything
    // is added to accumulatedMs.
    startTime = clock();
    running = true;
}

void Timer::stop() {
    if (running) {
        accumulatedMs += currentRunMs();
    }
    running = false;
}

int64_t Timer::getTimeDeltaMs() const {
    return accumulatedMs + (running ? currentRunMs() : 0);
}

std::string Timer::toString() const {
    return name + " " + std::to_string(getTimeDeltaMs()) + "ms";
}

int64_t Timer::currentRunMs() const {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - startTime).count();
    // Each run loses its fraction here, so two stopped runs of 1.6 ms add up to 2.
    return static_cast<int64_t>(static_cast<double>(nanoseconds) / 1000000000.0 * 1000.0);
}

}  // namespace common

// Named stopwatch counters shared by the whole process, and the normalisation of module result
// codes into a module's own error range.
#pragma once

#include <chrono>
#include <map>
#include <string>

class ProcessTimer {
public:
    ~ProcessTimer();

    // Starts or restarts the counter `name` at the current system-clock time.
    static void StartCounter(std::string name);
    // Milliseconds since the counter started; the counter keeps running. A name never started is
    // created with the clock's epoch as its start.
    static double GetCounter(std::string name);

    // The one instance of the process. It has no lock: callers serialise their calls.
    static ProcessTimer m_obj;

private:
    std::map<std::string, std::chrono::system_clock::time_point> counters;
};

// `code` when it is 0 or 1 or lies in low ... high, otherwise `generic`.
int checkCodeErrorForRange(int code, int low, int high, int generic);

namespace BoundsNS::Error {
int checkCodeError(int code);  // module range -20699 ... -20600
}  // namespace BoundsNS::Error

namespace ImSegNS::Error {
int checkCodeError(int code);  // module range -3999 ... -3000
}  // namespace ImSegNS::Error

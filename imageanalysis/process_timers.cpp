// The stopwatch table and the code checks, and the static set-up of the image-analysis library:
// the standard streams, then the stopwatch table, then the process-wide loader of older-interface
// modules. They share this unit so that they are built in exactly that order before main (and
// destroyed in reverse at exit); the link keeps the unit although nothing names these objects.
#include <iostream>

#include "imageanalysis/process_timers.h"
#include "legacy/core/module_dll.h"

ProcessTimer ProcessTimer::m_obj;
DllLoaderSimple DllLoader::m_DllLoader;

ProcessTimer::~ProcessTimer() {
    counters.clear();
}

void ProcessTimer::StartCounter(std::string name) {
    m_obj.counters[std::move(name)] = std::chrono::system_clock::now();
}

double ProcessTimer::GetCounter(std::string name) {
    auto const start = m_obj.counters[std::move(name)];
    auto const elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start);
    return static_cast<double>(elapsed.count()) / 1000000.0;
}

int checkCodeErrorForRange(int code, int low, int high, int generic) {
    if (code == 0 || code == 1) {
        return code;
    }
    return low <= code && code <= high ? code : generic;
}

namespace BoundsNS::Error {
int checkCodeError(int code) {
    return checkCodeErrorForRange(code, -20699, -20600, -20600);
}
}  // namespace BoundsNS::Error

namespace ImSegNS::Error {
int checkCodeError(int code) {
    return checkCodeErrorForRange(code, -3999, -3000, -3000);
}
}  // namespace ImSegNS::Error

// Recording stand-ins of the optical and RFID adapters for the service's tests. They "load" a
// library when the configured path names a readable file, and record every call, in memory and,
// when PARAVON_FAKE_TRACE names a file, one line per call in that file (for tests that run the
// service as a separate process).
#pragma once

#include <string>
#include <vector>

namespace paravon_test {

// The calls seen so far, oldest first, as "ParavonOptical::Initialize" and so on.
std::vector<std::string> adapterCalls();
void clearAdapterCalls();

}  // namespace paravon_test

// The adapters' members that the service core calls, recorded. Initialize reads the library path
// from the configuration like the real adapters and succeeds when that file can be read.
#include "fake_adapters.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include <easylogging++.h>

#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_rfid.h"

namespace paravon_test {
namespace {

std::mutex callsMutex;
// Guarded by callsMutex.
std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}

void record(const std::string& call) {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls().push_back(call);
    if (const char* trace = std::getenv("PARAVON_FAKE_TRACE")) {
        std::ofstream(trace, std::ios::app) << call << '\n';
    }
}

// What the real adapters' start-up amounts to for the service: a configured path to a library
// that can be loaded.
bool loadLibrary(const char* key, const char* missingLine) {
    std::string path;
    if (!ParavonConfig::get().GetString(key, path)) {
        LOG(ERROR) << missingLine;
        return false;
    }
    return ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::vector<std::string> adapterCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls();
}

void clearAdapterCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls().clear();
}

}  // namespace paravon_test

using paravon_test::record;

ParavonOptical::ParavonOptical(Paravon*) {
    record("ParavonOptical::ParavonOptical");
}

ParavonOptical::~ParavonOptical() {
    record("ParavonOptical::~ParavonOptical");
}

bool ParavonOptical::Initialize() {
    record("ParavonOptical::Initialize");
    return paravon_test::loadLibrary("LibOrlith40", "[CRITICAL] Optical SDK path is not set");
}

ParavonRFID::ParavonRFID(Paravon*) {
    record("ParavonRFID::ParavonRFID");
}

ParavonRFID::~ParavonRFID() {
    record("ParavonRFID::~ParavonRFID");
}

bool ParavonRFID::Initialize() {
    record("ParavonRFID::Initialize");
    return paravon_test::loadLibrary("LibRFID", "[CRITICAL] RFID SDK path is not set");
}

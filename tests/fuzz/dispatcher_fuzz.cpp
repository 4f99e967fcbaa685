// Feeds arbitrary request texts to the service's dispatcher as its socket does (the request's log
// form, Paravon::ProcessMsg, the reply's log form), with the configuration, the stand-in libraries
// and their sample fixtures the service would have. Any crash, sanitizer report or leak is a
// finding; every request, however malformed, must be answered or refused cleanly.
#include <link.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <easylogging++.h>
#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"

namespace {

Paravon* dispatcher = nullptr;
// Result files go here, whatever folder a request names: the harness puts the setting back after
// every request, so a fuzzed path never makes or empties folders elsewhere on the machine.
std::string resultsFolder;

// As in the service, the dispatcher ends before the program's static objects are destroyed: a chip
// reading still under way when a run ends calls back and logs, and would otherwise meet the logger
// or a stand-in's own objects being torn down.
void endDispatcher() {
    delete dispatcher;
    dispatcher = nullptr;
}

// How many objects the process has loaded so far.
unsigned long long loadedObjects() {
    unsigned long long adds = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* count) {
            *static_cast<unsigned long long*>(count) = info->dlpi_adds;
            return 1;
        },
        &adds);
    return adds;
}

// Exit destroys static objects in the reverse order of their making, and runs the ends registered
// with them in that order: the dispatcher's end is registered again whenever a library was loaded
// since (a stand-in the service loads again on connecting makes its objects anew), so that it
// comes first.
void registerEnd() {
    static unsigned long long registeredAt = 0;
    const unsigned long long loaded = loadedObjects();
    if (loaded != registeredAt) {
        std::atexit(endDispatcher);
        registeredAt = loaded;
    }
}

std::string makeWorkFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/dispatcher-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The logger's lines cost more than a request; a run wants the sanitizers' reports only.
    el::Configurations quiet;
    quiet.setToDefault();
    quiet.setGlobally(el::ConfigurationType::Enabled, "false");
    el::Loggers::reconfigureAllLoggers(quiet);
    el::Loggers::setDefaultConfigurations(quiet, true);

    const std::string work = makeWorkFolder();
    resultsFolder = work + "/results";
    const std::string config = work + "/paravon.conf";
    std::ofstream(config) << "{\"LibOrlith40\": \"" PARAVON_ORLITH_STANDIN
                             "\", \"DoRFID\": true, \"LibRFID\": \"" PARAVON_RFID_STANDIN
                             "\", \"saveResultsPath\": \""
                          << resultsFolder << "\"}\n";
    setenv("ORLITH_STANDIN_FIXTURE", PARAVON_SOURCE_DIR "/standin/orlith/sample/fixture.json", 1);
    setenv("RFID_STANDIN_FIXTURE", PARAVON_SOURCE_DIR "/standin/rfid/sample/fixture.json", 1);
    if (!ParavonConfig::get().Init(config)) {
        std::fprintf(stderr, "the harness's configuration %s cannot be read\n", config.c_str());
        std::abort();
    }
    // Notifications go unanswered; a short wait keeps each one from stalling the run.
    dispatcher = new Paravon("ipc://" + work + "/notification.ipc", 5);
    if (!dispatcher->Initialize()) {
        std::fprintf(stderr, "the dispatcher does not start with the stand-in libraries\n");
        std::abort();
    }
    registerEnd();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // As the socket does: the request's log line first, then the request, then the reply's line.
    const std::string request(reinterpret_cast<const char*>(data), size);
    std::string shown;
    dispatcher->RequestForLog(request, shown);
    std::string reply;
    const bool answered = dispatcher->ProcessMsg(request, reply);
    if (answered) {
        dispatcher->ReplyForLog(reply, shown);
    }
    // An answer is a JSON object, whatever the request was.
    if (answered) {
        rapidjson::Document parsed;
        parsed.Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
        if (parsed.HasParseError() || !parsed.IsObject()) {
            std::fprintf(stderr, "the reply is not a JSON object: %.200s\n", reply.c_str());
            std::abort();
        }
    }
    if (dispatcher->GetStoredValue<std::string>("saveResultsPath") != resultsFolder) {
        dispatcher->StoreValue<std::string>("saveResultsPath", resultsFolder);
    }
    registerEnd();
    return 0;
}

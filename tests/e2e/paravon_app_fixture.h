// What the tests of the real service program share: the fixture that runs paravon_app on its fixed
// configuration and socket paths inside a private mount namespace, with the stand-in libraries and a
// client for its notifications, whether a client over the addon can run, and the lines of a text.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/tools.h"

namespace paravon_app_test {

using Texts = std::vector<std::string>;

// Why the real program cannot be run here with a client over the addon (no private mount
// namespaces, or no addon in this tree); empty when it can.
inline std::string addonClientMissing() {
    if (std::string missing = paravon_test::privateNamespaceMissing(); !missing.empty()) {
        return missing;
    }
    if (std::string(PARAVON_ADDON).empty()) {
        return "the addon paravon.node is not built in this tree (Node-API headers missing)";
    }
    return {};
}

inline Texts lines(const std::string& text) {
    Texts result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

class ParavonAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_test::privateNamespaceMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        if (!paravon_test::haveTool("nanocat")) {
            GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
        }
    }

    // Runs the program with the sample document's fixture and sends the requests in order.
    paravon_test::CommandResult run(const Texts& requests, const std::string& configExtra = "",
                                    const std::string& fixture = std::string(PARAVON_SOURCE_DIR) +
                                                                 "/standin/orlith/sample/fixture.json") {
        std::string command = "PARAVON_SERVICE_LOG='" + serviceLog_ + "' ORLITH_STANDIN_LOG='" + callLog_ +
                              "' PARAVON_NOTIFICATIONS='" + notifications_ + "'";
        if (!configExtra.empty()) {
            command += " PARAVON_CONFIG_EXTRA='" + configExtra + "'";
        }
        command += " timeout " + std::to_string(timeoutSeconds_) + " bash '" +
                   std::string(PARAVON_SOURCE_DIR) + "/scripts/run-in-namespace.sh' '" + PARAVON_APP + "' '" +
                   PARAVON_ORLITH_STANDIN + "' '" + fixture + "'";
        for (const auto& request : requests) {
            command += " '" + request + "'";
        }
        return paravon_test::runTool(command);
    }

    // Four clients at once over the real program while the RFID stand-in loses the reader again and
    // again and the recognition stand-in processes on its own, with the fixture members given (JSON).
    void clientsAtOnce(const std::string& recognitionMembers);
    // The chip the stress runs give the RFID stand-in: a data group, a portrait and a session.
    void writeChip();
    // A copy of the sample document's folder whose fixture has the members of each JSON object given,
    // in their order, besides its own; the path of that fixture, empty when it could not be made.
    std::string sampleWith(const Texts& members);
    // Runs the service with "DoRFID" on while the clients program runs with `clientArguments` (after
    // the endpoint), then connects again, disconnects and reads "Connected". Checks that every one of
    // `requests` was answered with a JSON object and that the service still served afterwards; the
    // service's log goes to `log`, the chip commands the library answered and those that found it
    // gone to `answered` and `gone`.
    void runClients(const std::string& clientArguments, const std::string& fixture, int requests,
                    std::string& log, long& answered, long& gone);

    paravon_test::TempDir dir_;
    // How long one run may take in all.
    int timeoutSeconds_ = 300;
    std::string serviceLog_ = dir_.file("service.log");
    std::string callLog_ = dir_.file("calls.log");
    // The notifications the client acknowledged, one a line.
    std::string notifications_ = dir_.file("notifications.txt");
};

}  // namespace paravon_app_test

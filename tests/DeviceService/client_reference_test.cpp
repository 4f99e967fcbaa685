// The client reference (docs/client-reference.md) against the code: its tables of commands,
// settings, notifications and codes and its copy of the minimal client are as paravon_reference
// writes them from the code, and the check fails wherever the reference and the code part ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/tools.h"

namespace {

const std::string kDocs = std::string(PARAVON_SOURCE_DIR) + "/docs";
const std::string kReference = kDocs + "/client-reference.md";

paravon_test::CommandResult check(const std::string& reference) {
    return paravon_test::runTool(std::string("'") + PARAVON_REFERENCE + "' --check '" + reference + "'");
}

// The whole line of `text` that starts with `start`; it must stand there once.
std::size_t lineStart(const std::string& text, const std::string& start) {
    const std::size_t at = text.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << start;
    EXPECT_EQ(text.find("\n" + start, at + 1), std::string::npos) << start;
    return at == std::string::npos ? at : at + 1;
}

TEST(ClientReference, IsAsTheCodeHoldsIt) {
    const auto result = check(kReference);
    EXPECT_TRUE(result.ok) << result.output;
    EXPECT_EQ(result.output, "");
}

// A copy of the reference with one line changed, as it would stand after the code gained or lost a
// row that the reference did not follow: the check fails and names the row.
TEST(ClientReference, CheckFailsWhereReferenceAndCodePartWays) {
    struct Case {
        const char* name;
        std::string line;         // the start of the line changed
        std::string replacement;  // the whole new line, empty to remove it
        std::string reported;
    };
    const Case cases[] = {
        {"a command of the code missing from the table", "| [`GetMRZLines`]", "",
         "commands: `GetMRZLines` is in the code but not in the reference"},
        {"a setting of the code missing from the table", "| `DoRFID` |", "",
         "settings: `DoRFID` is in the code but not in the reference"},
        {"a setting the code does not have", "| `DoRFID` |",
         "| `DoRFID` | bool | `false` | yes | no | stored | x |\n"
         "| `DoTeleport` | bool | `false` | no | no | stored | Teleports the reader. |",
         "settings: `DoTeleport` is in the reference but no longer in the code"},
        {"a column that differs from the code", "| `DoRFID` |",
         "| `DoRFID` | bool | `false` | no | no | stored | Starts the chip side. |",
         "settings: `DoRFID` under \"Persisted\": the reference says \"no\", the code \"yes\""},
        {"a row without its description", "| `OnProcessingFinished` |",
         "| `OnProcessingFinished` | `OnProcessingFinished&` |  |",
         "notifications: `OnProcessingFinished` has no text under \"What it means\""},
        {"a notification of the code missing from the table", "| `OnImageReady` |", "",
         "notifications: `OnImageReady` is in the code but not in the reference"},
        {"a code the code does not know", "| 128 | `UV`",
         "| 128 | `UV` | ultraviolet |\n| 7 | `Purple` | purple |",
         "lights: `7` is in the reference but not in the code"},
        {"a command without its section", "#### `Connect`", "",
         "command details: `Connect` needs one section"},
        {"a section of no command", "#### `Connect`", "#### `Connect`\n\n#### `Reboot`",
         "command details: the section `Reboot` names no command of the code"},
        {"a copy of the client that differs from the file", "const paravon = require(path",
         "const paravon = require(addonFile);",
         "file minimal_client.js: the reference's copy differs from the file"},
    };
    const std::string original = paravon_test::readFile(kReference);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::TempDir dir;
        std::filesystem::copy_file(kDocs + "/minimal_client.js", dir.file("minimal_client.js"));
        std::string text = original;
        const std::size_t start = lineStart(text, c.line);
        ASSERT_NE(start, std::string::npos);
        const std::size_t end = text.find('\n', start);
        text.replace(start, end - start + 1, c.replacement.empty() ? "" : c.replacement + "\n");
        paravon_test::writeFile(dir.file("client-reference.md"), text);
        const auto result = check(dir.file("client-reference.md"));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.output.find(c.reported), std::string::npos) << result.output;
    }
}

// The notification texts are no table of the code: every event name the service's sources write
// stands in the reference's table, so a new notification cannot go undocumented.
TEST(ClientReference, EveryNotificationOfTheSourcesIsDocumented) {
    const std::string reference = paravon_test::readFile(kReference);
    const std::regex event("\"(On[A-Z][A-Za-z]*)&");
    std::set<std::string> events;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(PARAVON_SOURCE_DIR) + "/DeviceService")) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string text = paravon_test::readFile(entry.path().string());
        for (std::sregex_iterator it(text.begin(), text.end(), event), end; it != end; ++it) {
            events.insert((*it)[1]);
        }
    }
    EXPECT_GE(events.size(), 7u);
    for (const auto& name : events) {
        EXPECT_NE(reference.find("| `" + name + "` | `" + name + "&"), std::string::npos) << name;
    }
}

}  // namespace

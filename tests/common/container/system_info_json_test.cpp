// System and transaction information: the "QUORVEX_RETURN_SYSTEMINFO" switch, the machine fields
// against `uname` and `nproc` run here (also with the processors narrowed, as taskset and
// containers do), the transaction text's members per switch, the name/value records, and "Info"
// appended by the container writer.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <json/json.h>

#include "common/container/json/images/container_json.h"
#include "common/container/json/images/system_info_json.h"
#include "common/container/json/json_arrays.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// Written in lower case with hyphens, the form the tests expect back in the output character for
// character.
const common::uuids::Guid kTransaction(std::string("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));

// The first line a command prints, without its line end.
std::string commandLine(const char* command) {
    // The command runs through the shell, so options and pipes work. If the pipe cannot be opened
    // the result is empty, which then fails the comparison with a real value.
    FILE* const pipe = popen(command, "r");
    if (pipe == nullptr) {
        return {};
    }
    std::string text;
    char chunk[512];
    // fgets returns at most 511 characters at a time, so a longer line arrives in pieces that are
    // joined here.
    while (fgets(chunk, sizeof chunk, pipe) != nullptr) {
        text += chunk;
    }
    // Waits for the command to finish. Its exit status is ignored; a failing command shows up only
    // through what it printed.
    pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Sets (or unsets, for null) the switch for one scope and restores what was there.
class SwitchScope {
public:
    // The old value is copied before the change, because the pointer from getenv may become
    // invalid once setenv or unsetenv runs. The environment belongs to the whole process, so
    // scopes must nest and not overlap between threads.
    explicit SwitchScope(const char* value) {
        if (const char* old = std::getenv(kSystemInfoSwitch)) {
            saved_ = old;
        }
        if (value != nullptr) {
            setenv(kSystemInfoSwitch, value, 1);
        } else {
            unsetenv(kSystemInfoSwitch);
        }
    }
    ~SwitchScope() {
        if (saved_) {
            setenv(kSystemInfoSwitch, saved_->c_str(), 1);
        } else {
            unsetenv(kSystemInfoSwitch);
        }
    }
    // A copy would restore the variable a second time, possibly after another scope has set it.
    SwitchScope(const SwitchScope&) = delete;
    SwitchScope& operator=(const SwitchScope&) = delete;

private:
    // Empty means the variable was unset, which differs from set to an empty string: the switch is
    // on for the first and off for the second.
    std::optional<std::string> saved_;
};

// The result is turned into a string before the allocator holding the JSON values goes away. The
// letters are just filler arguments: the tests expect the machine's own answers in the system
// fields, not "a" to "e".
std::string systemInfoText() {
    Allocator allocator;
    return compact(getSystemInfo(allocator, kTransaction, "a", "b", "c", "d", "e"));
}

// Unset counts as on, but an empty value as off. Of the set values, "1" and the three spellings of
// true switch it on; "yes" does not.
TEST(SystemInfoJson, SwitchTable) {
    struct Case {
        const char* value;  // null: unset
        bool on;
    };
    const Case cases[] = {{nullptr, true}, {"0", false},   {"True", true}, {"TRUE", true},  {"true", true},
                          {"1", true},     {"yes", false}, {"", false},    {"false", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        // Lives for one iteration, so the next case starts from the environment the test was
        // started with.
        SwitchScope scope(c.value);
        rapidjson::Document info = parse(systemInfoText());
        EXPECT_STREQ(info["TransactionID"].GetString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
        EXPECT_EQ(info.HasMember("osName"), c.on);
        EXPECT_EQ(info.HasMember("cpuCores"), c.on);
        // Seven members are the transaction id, five uname fields and the processor count; with
        // the switch off only the id remains.
        EXPECT_EQ(info.MemberCount(), c.on ? 7u : 1u);

        Json::Value transaction;
        Json::Reader().parse(getTransactionInfoJson(kTransaction, "", ""), transaction);
        const Json::Value& inner = transaction["TransactionInfo"];
        EXPECT_TRUE(inner.isMember("TransactionID"));
        EXPECT_TRUE(inner.isMember("DateTime"));
        // The tag passed in is empty, and an empty tag is left out whatever the switch says.
        EXPECT_FALSE(inner.isMember("Tag"));
        for (const char* member : {"ComputerName", "SystemInfo", "UserName", "Version"}) {
            EXPECT_EQ(inner.isMember(member), c.on) << member;
        }
        if (!c.on) {
            EXPECT_EQ(inner.size(), 2u);
        }
    }
}

// nproc also obeys OpenMP's thread settings, which are not the processors'.
constexpr char kNproc[] = "env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc";

TEST(SystemInfoJson, MachineFieldsEqualUnameAndNproc) {
    SwitchScope scope(nullptr);
    rapidjson::Document info = parse(systemInfoText());
    const struct {
        const char* member;
        const char* command;
    } fields[] = {{"osName", "uname -s"},
                  {"computerName", "uname -n"},
                  {"osRelease", "uname -r"},
                  {"osVersion", "uname -v"},
                  {"cpuArch", "uname -m"}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.member);
        ASSERT_TRUE(info.HasMember(field.member));
        EXPECT_EQ(info[field.member].GetString(), commandLine(field.command));
    }
    ASSERT_TRUE(info["cpuCores"].IsUint());
    EXPECT_EQ(std::to_string(info["cpuCores"].GetUint()), commandLine(kNproc));
    // Member order as written.
    const char* const order[] = {"TransactionID", "osName",  "computerName", "osRelease",
                                 "osVersion",     "cpuArch", "cpuCores"};
    // Works as an order check because a rapidjson object iterates its members in the order they
    // were added.
    int i = 0;
    for (const auto& member : info.GetObject()) {
        EXPECT_STREQ(member.name.GetString(), order[i++]);
    }
}

// A process held to fewer processors than the machine has (taskset, a container's cpuset) counts the
// ones it may use. The mask is narrowed for this thread, which the nproc started from it inherits.
TEST(SystemInfoJson, CpuCoresCountsTheProcessorsTheProcessMayUse) {
    SwitchScope scope(nullptr);
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    // Looks for the lowest processor this thread may use instead of assuming 0: with a mask of {2,
    // 3} it stops at 2. The bound is tested first so that CPU_ISSET is not asked beyond the set.
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &before)) {
        ++first;
    }
    ASSERT_LT(first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // Pid 0 means the calling thread. Both measurements below must happen while the mask is
    // narrow, and the child process started by popen inherits it.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const rapidjson::Document info = parse(systemInfoText());
    const std::string nproc = commandLine(kNproc);
    // Restored before the results are checked, because a fatal assertion returns from the test and
    // would leave later tests held to one processor.
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    ASSERT_TRUE(info.HasMember("cpuCores"));
    EXPECT_EQ(info["cpuCores"].GetUint(), 1u);
    EXPECT_EQ(nproc, "1");
}

TEST(SystemInfoJson, TransactionText) {
    SwitchScope scope("1");
    const std::string text = getTransactionInfoJson(kTransaction, "tag-7", "my system");
    // Checked on the raw text, as parsing would hide the line break, the two tabs and the spaces
    // around the colon.
    EXPECT_NE(text.find("\n\t\t\"SystemInfo\" : \"my system\""), std::string::npos) << text;
    Json::Value transaction;
    ASSERT_TRUE(Json::Reader().parse(text, transaction));
    const Json::Value& inner = transaction["TransactionInfo"];
    EXPECT_EQ(inner["Tag"].asString(), "tag-7");
    EXPECT_EQ(inner["TransactionID"].asString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(inner["Version"].asString(), "CoreVersion:xx");
    EXPECT_EQ(inner["ComputerName"].asString(), commandLine("uname -n"));
    const std::string dateTime = inner["DateTime"].asString();
    // Date and time to the second without a zone, as in 2001-02-03T04:05:06: 10 characters of
    // date, the T at index 10 and 8 of time make 19. The year is compared with UTC.
    ASSERT_EQ(dateTime.size(), 19u) << dateTime;
    EXPECT_EQ(dateTime.substr(0, 4), commandLine("date -u +%Y"));
    EXPECT_EQ(dateTime[10], 'T');

    // With an empty system text the member is composed from the five uname fields, joined by a
    // comma and a space in the order s, n, r, v, m.
    const std::string fromUname = getTransactionInfoJson(kTransaction, "", "");
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(fromUname, parsed));
    EXPECT_EQ(parsed["TransactionInfo"]["SystemInfo"].asString(),
              commandLine("uname -s") + ", " + commandLine("uname -n") + ", " + commandLine("uname -r") +
                  ", " + commandLine("uname -v") + ", " + commandLine("uname -m"));
}

TEST(SystemInfoJson, NameValueRecords) {
    CSysInfoValue value{"old", "old"};
    // The name is a number and not a string, so it is skipped and the old name stays, while the
    // value is taken over. One usable member is enough for true; an empty object gives false.
    rapidjson::Document document = parse("{\"name\":5,\"value\":\"x\"}");
    EXPECT_TRUE(FromJson(document, value));
    EXPECT_EQ(value.name, "old");
    EXPECT_EQ(value.value, "x");
    rapidjson::Document empty = parse("{}");
    EXPECT_FALSE(FromJson(empty, value));

    // The second pair is empty on both sides and must still be written, as an entry with two empty
    // strings.
    CSysInfoParameter parameter{"cpu", {{"cores", "8"}, {"", ""}}};
    rapidjson::Document out;
    const std::string text = compact(ToJson(parameter, out.GetAllocator()));
    EXPECT_EQ(text,
              "{\"infoClass\":\"cpu\",\"values\":[{\"name\":\"cores\",\"value\":\"8\"},{\"name\":\"\","
              "\"value\":\"\"}]}");
    CSysInfoParameter back;
    rapidjson::Document read = parse(text);
    ASSERT_TRUE(FromJson(read, back));
    EXPECT_EQ(back.infoClass, "cpu");
    ASSERT_EQ(back.values.size(), 2u);
    EXPECT_EQ(back.values[0].value, "8");

    // Starts with an entry to show that an array that is present but empty counts as read and
    // clears the vector.
    std::vector<CSysInfoValue> values{{"kept", "kept"}};
    rapidjson::Document none = parse("{\"values\":[]}");
    EXPECT_TRUE(ArrayFromJson<CSysInfoValue>(none, values, "values"));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(compact(ArrayToJson(values, out.GetAllocator())), "[]");
}

TEST(SystemInfoJson, ContainerWriterAppendsInfo) {
    // With the switch off, "Info" holds nothing but the transaction id, so the expected text is
    // the same on every machine.
    SwitchScope scope("0");
    TResultContainer container{};
    container.result_type = 21;
    // The cast gives the null a pointer type for overload resolution. The answer to null is an
    // empty string, not an empty JSON object.
    EXPECT_EQ(ToJson(static_cast<const TResultContainer*>(nullptr), kTransaction, "", "", "", "", ""), "");
    EXPECT_EQ(ToJson(&container, kTransaction, "", "", "", "", ""),
              "{\"result_type\":21,\"light\":0,\"buf_length\":0,\"list_idx\":0,\"page_idx\":0,\"Info\":{"
              "\"TransactionID\":\"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9\"}}");
    Allocator allocator;
    // "Info" is added only to an object that already has members. An empty object stays empty, and
    // a value that is not an object, such as the array below, is left as it is.
    rapidjson::Value emptyObject(rapidjson::kObjectType);
    AddSystemInfo(emptyObject, allocator, kTransaction, "", "", "", "", "");
    EXPECT_EQ(emptyObject.MemberCount(), 0u);
    rapidjson::Value array(rapidjson::kArrayType);
    AddSystemInfo(array, allocator, kTransaction, "", "", "", "", "");
    EXPECT_TRUE(array.IsArray());
}

}  // namespace

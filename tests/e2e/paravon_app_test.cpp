// The real service program on its fixed configuration and socket paths, inside a private mount
// namespace where /etc/quorvex and /run are temporary folders, with the stand-in recognition
// library named by its configuration and nanocat as an independent client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

Texts lines(const std::string& text) {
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
        if (::geteuid() != 0 || !paravon_test::runTool("unshare -m true >/dev/null 2>&1").ok) {
            GTEST_SKIP() << "private mount namespaces are not available here (needs root and unshare -m)";
        }
        if (!paravon_test::haveTool("nanocat")) {
            GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
        }
    }

    // Runs the program with the sample document's fixture and sends the requests in order.
    paravon_test::CommandResult run(const Texts& requests, const std::string& configExtra = "",
                                    const std::string& fixture = std::string(PARAVON_SOURCE_DIR) +
                                                                 "/standin/orlith/sample/fixture.json") {
        std::string command =
            "PARAVON_SERVICE_LOG='" + serviceLog_ + "' ORLITH_STANDIN_LOG='" + callLog_ + "'";
        if (!configExtra.empty()) {
            command += " PARAVON_CONFIG_EXTRA='" + configExtra + "'";
        }
        command += " timeout 300 bash '" + std::string(PARAVON_SOURCE_DIR) +
                   "/scripts/run-in-namespace.sh' '" + PARAVON_APP + "' '" + PARAVON_ORLITH_STANDIN + "' '" + fixture + "'";
        for (const auto& request : requests) {
            command += " '" + request + "'";
        }
        return paravon_test::runTool(command);
    }

    paravon_test::TempDir dir_;
    std::string serviceLog_ = dir_.file("service.log");
    std::string callLog_ = dir_.file("calls.log");
};

TEST_F(ParavonAppTest, ConnectsAndAnswersOverTheFixedSocket) {
    const auto result = run({"{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}",
                             "{\"command\":\"Connect\",\"name\":\"\"}",
                             "{\"command\":\"GetPropertyValue\",\"property\":\"Version\"}",
                             "{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}",
                             "{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"Disconnect\"}"});
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    // Without "DoRFID" the RFID adapter stays in place uninitialised and answers its part of
    // "Disconnect" from that state.
    const Texts expected = {"{\"result\":false}", "{\"result\":0}", "{\"result\":\"4.3\"}",
                            "{\"result\":true}",  "{\"result\":1}", "{\"result\":0,\"result_rfid\":0}"};
    EXPECT_EQ(lines(result.output), expected);

    const std::string log = paravon_test::readFile(serviceLog_);
    EXPECT_NE(log.find("paravon_app starting"), std::string::npos);
    EXPECT_NE(log.find("Library version: 4.3"), std::string::npos);
    // The library saw one connection and one release.
    const std::string calls = paravon_test::readFile(callLog_);
    EXPECT_NE(calls.find("_ExecuteCommand 5 0 0 -> 0"), std::string::npos);
    EXPECT_NE(calls.find("_Free"), std::string::npos);
}

TEST_F(ParavonAppTest, StartsTheRfidSideWhenAskedForIt) {
    const std::string rfidCalls = dir_.file("rfid-calls.log");
    ::setenv("RFID_STANDIN_LOG", rfidCalls.c_str(), 1);
    const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}",
                             "{\"command\":\"GetPropertyValue\",\"property\":\"CheckStatusRFID\"}",
                             "{\"command\":\"Disconnect\"}"},
                            "\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) + "\"");
    ::unsetenv("RFID_STANDIN_LOG");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    // Both sides connect and disconnect; no chip has been read, so its status stays undetermined.
    EXPECT_EQ(lines(result.output), (Texts{"{\"result\":0,\"result_rfid\":1}", "{\"result\":null}",
                                           "{\"result\":0,\"result_rfid\":1}"}));
    EXPECT_NE(paravon_test::readFile(serviceLog_).find("Initializing RFID module..."), std::string::npos);
    const std::string calls = paravon_test::readFile(rfidCalls);
    EXPECT_NE(calls.find("_RFID_Initialize"), std::string::npos) << calls;
    EXPECT_NE(calls.find("_RFID_Free"), std::string::npos) << calls;
}

TEST_F(ParavonAppTest, RunsWithoutRfidWhenItsLibraryCannotBeLoaded) {
    const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"Disconnect\"}"},
                            "\"DoRFID\": true, \"LibRFID\": \"" + dir_.file("missing.so") + "\"");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    EXPECT_EQ(lines(result.output), (Texts{"{\"result\":0}", "{\"result\":0}"}));
    EXPECT_NE(paravon_test::readFile(serviceLog_).find("RFID module can't be initialized"), std::string::npos);
}

TEST_F(ParavonAppTest, WithoutTheLibraryItDoesNotStart) {
    // A library path that names nothing: start-up fails and the program ends with status 1.
    const std::string command = "PARAVON_SERVICE_LOG='" + serviceLog_ + "' timeout 300 bash '" +
                                std::string(PARAVON_SOURCE_DIR) + "/scripts/run-in-namespace.sh' '" +
                                PARAVON_APP + "' '" + dir_.file("missing.so") + "' '" + PARAVON_SOURCE_DIR +
                                "/standin/orlith/sample/fixture.json' 2>/dev/null";
    const auto result = paravon_test::runTool(command);
    EXPECT_FALSE(result.ok);
    const std::string log = paravon_test::readFile(serviceLog_);
    EXPECT_NE(log.find("<Orlith40> Failed to load library: "), std::string::npos) << log;
    EXPECT_NE(log.find("Can't initialize reader"), std::string::npos) << log;
}

}  // namespace

namespace {

TEST_F(ParavonAppTest, ResultQueriesAndImageRepliesAnswerBeforeConnectAndOnBadKeys) {
    const auto result = run({
        "{\"command\":\"GetTextFieldByType\",\"type\":\"5\"}",
        "{\"command\":\"GetTextFieldByType\",\"type\":5}",
        "{\"command\":\"CheckReaderResultXML\",\"type\":3,\"index\":0}",
        "{\"command\":\"CheckRFIDResultJSON\"}",
        "{\"command\":\"IsReaderResultTypeAvailable\",\"type\":1}",
        "{\"command\":\"GetImages\"}",
        "{\"command\":\"GetReaderBitmapImage\",\"index\":0}",
        "{\"command\":\"GetGraphicFieldByTypeAndSource\",\"type\":201,\"source\":3}",
        "{\"command\":\"GetGraphicFieldByTypeAndSource\",\"type\":201,\"source\":\"6\"}",
        "{\"command\":\"GetBarcodeModuleCount\"}",
        "{\"command\":\"ClearResults\"}",
    });
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    const Texts expected = {
        "{\"error\": \"Can't find 'type' field which is mandatory for this command\"}",
        "{\"result\": false}",
        "{\"result\":\"\"}",
        "{\"error\": \"Can't find 'type' field which is mandatory for this command\"}",
        "{\"result\":0}",
        "{\"result\":0}",
        "{\"result\": false}",
        "{\"error\": \"Value of 'source' field is invalid\"}",
        "{\"error\": \"Can't find 'type'/'source' fields which are mandatory for this command\"}",
        "{\"result\":0}",
        "{\"result\": true}",
    };
    EXPECT_EQ(lines(result.output), expected);
}

}  // namespace

namespace {

TEST_F(ParavonAppTest, PageImageFileComesBackByteEqual) {
    const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"GetImages\"}",
                             "{\"command\":\"GetReaderFileImageByLightIndex\",\"light\":6}"});
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    // The escapes leave no line break inside a reply, so each reply is one line.
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 3u) << result.output;
    EXPECT_EQ(replies[1], "{\"result\":0}");
    rapidjson::Document parsed;
    parsed.Parse(replies[2].data(), replies[2].size());
    ASSERT_TRUE(parsed.IsObject() && parsed.HasMember("result") && parsed["result"].IsString()) << replies[2];
    const std::string bytes(parsed["result"].GetString(), parsed["result"].GetStringLength());
    EXPECT_EQ(bytes, paravon_test::readFile(std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample/page_white.jpg"));
}

}  // namespace

namespace {

// The escape table's edge bytes as a page image file: the reply, read one character per byte
// (latin-1) by an independent JSON parser, gives the bytes back.
TEST_F(ParavonAppTest, EdgeBytesSurviveTheJsonTextForAnIndependentParser) {
    if (!paravon_test::haveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string sample = std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";
    const std::string folder = dir_.file("sample");
    ASSERT_TRUE(paravon_test::runTool("cp -r '" + sample + "' '" + folder + "'").ok);
    paravon_test::writeFile(folder + "/page_white.jpg", std::string("\x00\x22\x5C\x0A\x1B\x7F\x80\xFF", 8));
    const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"GetImages\"}",
                             "{\"command\":\"GetReaderFileImageByLightIndex\",\"light\":6}"},
                            "", folder + "/fixture.json");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 3u) << result.output;
    EXPECT_EQ(replies[2].size(), 34u);
    const std::string replyFile = dir_.file("reply.bin");
    paravon_test::writeFile(replyFile, replies[2]);
    const auto decoded = paravon_test::runTool(
        "python3 -c 'import json,sys; r=json.loads(open(sys.argv[1],\"rb\").read().decode(\"latin-1\"))[\"result\"];"
        " print(r.encode(\"latin-1\").hex())' '" + replyFile + "'");
    ASSERT_TRUE(decoded.ok) << decoded.output;
    EXPECT_EQ(decoded.output, "00225c0a1b7f80ff\n");
}

}  // namespace

namespace {

// An uncompressed 24-bit bitmap file of width x height pixels, every byte value present in turn.
std::string uncompressedBmp(int width, int height) {
    const int stride = (width * 3 + 3) / 4 * 4;
    const int pixels = stride * height;
    std::string file;
    auto put = [&file](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    file += "BM";
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(width, 4);
    put(height, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);  // no compression
    put(pixels, 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int i = 0; i < pixels; ++i) {
        file.push_back(static_cast<char>(i & 0xFF));
    }
    return file;
}

TEST_F(ParavonAppTest, UncompressedBitmapFileComesBackByteEqual) {
    const std::string sample = std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";
    const std::string folder = dir_.file("sample");
    ASSERT_TRUE(paravon_test::runTool("cp -r '" + sample + "' '" + folder + "'").ok);
    const std::string bmp = uncompressedBmp(64, 32);
    paravon_test::writeFile(folder + "/page_white.jpg", bmp);
    const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"GetImages\"}",
                             "{\"command\":\"GetReaderFileImageByLightIndex\",\"light\":6}"},
                            "", folder + "/fixture.json");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 3u) << result.output;
    rapidjson::Document parsed;
    parsed.Parse(replies[2].data(), replies[2].size());
    ASSERT_TRUE(parsed.IsObject() && parsed.HasMember("result") && parsed["result"].IsString()) << replies[2];
    EXPECT_EQ(std::string(parsed["result"].GetString(), parsed["result"].GetStringLength()), bmp);
}

}  // namespace

namespace {

TEST_F(ParavonAppTest, EveryResultAndImageCommandGivesItsKeyErrorText) {
    const std::string missing = "{\"error\": \"Can't find ";
    const std::string mandatory = " mandatory for this command\"}";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GetTextFieldByType", "'type' field which is"},
        {"GetTextFieldByTypeAndLCID", "'type' or 'LCID' fields which are"},
        {"GetTextFieldByTypeAndSource", "'type'/'source_type'/'source_original'/'LCID' fields which are"},
        {"IsReaderResultTypeAvailable", "'type' field which is"},
        {"CheckReaderResult", "'type'/'index'/'output' fields which are"},
        {"CheckReaderImageLight", "'index' field which is"},
        {"CheckReaderImagePageIndex", "'index' field which is"},
        {"CheckReaderResultFromList", "'container'/'output' fields which are"},
        {"CheckReaderResultXML", "'type' or 'index' fields which are"},
        {"CheckReaderResultJSON", "'type' or 'index' fields which are"},
        {"CheckRFIDResultXML", "'type' field which is"},
        {"CheckRFIDResultJSON", "'type' field which is"},
        {"GetReaderBitmapImage", "'index' field which is"},
        {"GetReaderBitmapImageByLightIndex", "'light' field which is"},
        {"GetReaderBitmapImageByLightIndexAndPageIndex", "'light'/'page' fields which are"},
        {"GetReaderGraphicsBitmapByFieldType", "'type' field which is"},
        {"GetReaderGraphicsFileImageByFieldType", "'type' field which is"},
        {"GetGraphicFieldByTypeAndSource", "'type'/'source' fields which are"},
        {"GetReaderFileImage", "'index' field which is"},
        {"GetReaderFileImageByLightIndex", "'light' field which is"},
        {"GetReaderFileImageByLightIndexAndPageIndex", "'light'/'page' fields which are"},
        {"GetBarcodeModuleDataByIdx", "'index' field which is"},
    };
    Texts requests;
    Texts expected;
    for (const auto& [command, keys] : cases) {
        requests.push_back("{\"command\":\"" + command + "\"}");
        expected.push_back(missing + keys + mandatory);
    }
    const auto result = run(requests);
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    EXPECT_EQ(lines(result.output), expected);
}

}  // namespace

namespace {

// Malformed requests of every kind over the real socket (PARAVON_FLOOD_COUNT of them, 2000 unless
// set; scripts/request-flood.sh sends 100000): each is answered, the program keeps running, and a
// valid conversation afterwards gets its usual replies.
TEST_F(ParavonAppTest, SurvivesMalformedRequestsAndStillAnswers) {
    const char* countText = std::getenv("PARAVON_FLOOD_COUNT");
    const std::string count = countText != nullptr && *countText != '\0' ? countText : "2000";
    const std::string client = std::string(PARAVON_REQUEST_FLOOD) + " ipc:///run/quorvex_reqrep.ipc " + count;
    ::setenv("PARAVON_CLIENT", client.c_str(), 1);
    const auto result =
        run({"{\"command\":\"Connect\",\"name\":\"\"}",
             "{\"command\":\"GetPropertyValue\",\"property\":\"Version\"}",
             "{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}", "{\"command\":\"Disconnect\"}"},
            "\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) + "\"");
    ::unsetenv("PARAVON_CLIENT");
    ASSERT_TRUE(result.ok) << result.output.substr(0, 4000)
                           << paravon_test::readFile(serviceLog_).substr(0, 4000);
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 5u) << result.output.substr(0, 4000);
    EXPECT_EQ(replies[0], "malformed requests: " + count + ", answered: " + count +
                              ", unanswered: 0, replies not JSON objects: 0");
    EXPECT_EQ(replies[1], "{\"result\":0,\"result_rfid\":1}");
    EXPECT_EQ(replies[2], "{\"result\":\"4.3\"}");
    EXPECT_EQ(replies[3], "{\"result\":true}");
    EXPECT_EQ(replies[4], "{\"result\":0,\"result_rfid\":1}");
}

}  // namespace

// The real service program on its fixed configuration and socket paths, inside a private mount
// namespace where /etc/quorvex and /run are temporary folders, with the stand-in recognition
// library named by its configuration and nanocat as an independent client.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "paravon_app_fixture.h"
#include "support/tools.h"

using namespace paravon_app_test;

namespace {

// Sends six requests to one running service and compares the six reply lines as a whole, so a
// missing, extra or reordered reply fails too. The replies depend on each other: "Connected" is
// false before "Connect" and true after it, and the second "Connect" answers 1 instead of 0
// because the connection is already open.
TEST_F(ParavonAppTest, ConnectsAndAnswersOverTheFixedSocket) {
    const auto result = run({"{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}",
                             "{\"command\":\"Connect\",\"name\":\"\"}",
                             "{\"command\":\"GetPropertyValue\",\"property\":\"Version\"}",
                             "{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}",
                             "{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"Disconnect\"}"});
    // A fatal check, because the reply lines mean nothing when the run itself failed. The message
    // carries the client's output and the service's log together, so the cause can be read from
    // the test report.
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

// With "DoRFID" on and a loadable library, "Connect" and "Disconnect" both carry a `result_rfid`
// of 1. Without "DoRFID" only "Disconnect" carries the member, with 0, as the test above expects.
TEST_F(ParavonAppTest, StartsTheRfidSideWhenAskedForIt) {
    // `run` has no parameter for this log, so its path travels through the test process's own
    // environment, which the shell command inherits. The variable is removed straight after the
    // run and before the first ASSERT: a failing ASSERT leaves the test body at once, and the
    // setting would then stay for the tests that follow in this process.
    const std::string rfidCalls = dir_.file("rfid-calls.log");
    ::setenv("RFID_STANDIN_LOG", rfidCalls.c_str(), 1);
    // The second argument is a bare list of JSON members without braces, which `run` wraps in
    // single quotes for the shell. A single quote inside a path would end that quoting early, so
    // the values given here must not contain one.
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

// The path names a file in the test's temporary folder that is not created there. The service
// still connects and disconnects its optical side, and both replies lack `result_rfid` altogether,
// which tells this state from an adapter that is in place but uninitialised and answers 0 on
// "Disconnect".
TEST_F(ParavonAppTest, RunsWithoutRfidWhenItsLibraryCannotBeLoaded) {
    const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"Disconnect\"}"},
                            "\"DoRFID\": true, \"LibRFID\": \"" + dir_.file("missing.so") + "\"");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    EXPECT_EQ(lines(result.output), (Texts{"{\"result\":0}", "{\"result\":0}"}));
    EXPECT_NE(paravon_test::readFile(serviceLog_).find("RFID module can't be initialized"),
              std::string::npos);
}

TEST_F(ParavonAppTest, WithoutTheLibraryItDoesNotStart) {
    // A library path that names nothing: start-up fails and the program ends with status 1.
    const std::string command = "PARAVON_SERVICE_LOG='" + serviceLog_ + "' timeout 300 bash '" +
                                std::string(PARAVON_SOURCE_DIR) + "/scripts/run-in-namespace.sh' '" +
                                PARAVON_APP + "' '" + dir_.file("missing.so") + "' '" + PARAVON_SOURCE_DIR +
                                "/standin/orlith/sample/fixture.json' 2>/dev/null";
    const auto result = paravon_test::runTool(command);
    // Any non-zero status satisfies this check, also the one `timeout` gives after 300 seconds.
    // The two log texts below are what ties the failure to loading the library.
    EXPECT_FALSE(result.ok);
    const std::string log = paravon_test::readFile(serviceLog_);
    EXPECT_NE(log.find("<Orlith40> Failed to load library: "), std::string::npos) << log;
    EXPECT_NE(log.find("Can't initialize reader"), std::string::npos) << log;
}

}  // namespace

namespace {

// No "Connect" is sent, so each query meets a service without results. The requests pair
// well-formed keys with keys of the wrong type: `type` 5 is accepted and finds nothing, while
// `type` "5" is refused with the same text as a missing key.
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
    // Entry by entry the replies to the eleven requests above. The comparison is of raw text, so
    // the space after the colon in some replies and its absence in others is part of what is
    // checked. For the graphic field, the number 3 as `source` is refused for its value, the
    // string "6" for its type, with two different texts.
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
    // RapidJSON does not validate the text's encoding unless asked to, so bytes above 0x7F that
    // are not valid UTF-8 pass through the parser unchanged. A parser that insisted on UTF-8 would
    // refuse such a reply.
    parsed.Parse(replies[2].data(), replies[2].size());
    ASSERT_TRUE(parsed.IsObject() && parsed.HasMember("result") && parsed["result"].IsString()) << replies[2];
    // The length is passed along because image data contains zero bytes. Built from the pointer
    // alone, the string would end at the first of them.
    const std::string bytes(parsed["result"].GetString(), parsed["result"].GetStringLength());
    EXPECT_EQ(bytes, paravon_test::readFile(std::string(PARAVON_SOURCE_DIR) +
                                            "/standin/orlith/sample/page_white.jpg"));
}

}  // namespace

namespace {

// The escape table's edge bytes as a page image file: the reply, read one character per byte
// (latin-1) by an independent JSON parser, gives the bytes back; read as UTF-8 it is refused.
TEST_F(ParavonAppTest, EdgeBytesSurviveTheJsonTextForAnIndependentParser) {
    if (!paravon_test::haveTool("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string sample = std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";
    const std::string folder = dir_.file("sample");
    // Works on a copy in the temporary folder, as the next step overwrites one of its images and
    // the sample in the source tree is shared with the other tests.
    ASSERT_TRUE(paravon_test::runTool("cp -r '" + sample + "' '" + folder + "'").ok);
    // The explicit length 8 is needed because the literal begins with a zero byte; without it the
    // string would be empty. The fixture in the copy still refers to the page by this file name,
    // so the eight bytes are served as the white page although they are no JPEG.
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
    // Latin-1 maps each byte to the character of the same number, so encoding the parsed string
    // again restores the bytes exactly. Python's JSON parser refuses raw control characters below
    // 0x20 inside a string, so it also checks that 00, 0A and 1B were escaped. The script stands
    // in single quotes for the shell and therefore uses double quotes only; its line breaks are
    // needed because `try` must begin a line.
    const auto decoded = paravon_test::runTool(
        "python3 -c 'import json,sys; b=open(sys.argv[1],\"rb\").read(); "
        "r=json.loads(b.decode(\"latin-1\"))[\"result\"];"
        " print(r.encode(\"latin-1\").hex())\n"
        "try: b.decode(\"utf-8\"); print(\"UTF-8\")\n"
        "except UnicodeDecodeError: print(\"not UTF-8\")' '" +
        replyFile + "'");
    ASSERT_TRUE(decoded.ok) << decoded.output;
    // The first line is the eight bytes in hexadecimal, in the order they were written to the
    // image file. The second shows that the reply is not valid UTF-8, since a lone 0x80 cannot
    // begin a character.
    EXPECT_EQ(decoded.output, "00225c0a1b7f80ff\nnot UTF-8\n");
}

}  // namespace

namespace {

// An uncompressed 24-bit bitmap file of width x height pixels, every byte value present in turn.
std::string uncompressedBmp(int width, int height) {
    // Bitmap rows are padded to a multiple of four bytes. A width of 64 needs 192 bytes and stays
    // at 192; a width of 21 needs 63 and is rounded up to 64.
    const int stride = (width * 3 + 3) / 4 * 4;
    const int pixels = stride * height;
    std::string file;
    // Appends the lowest `size` bytes of `value`, least significant first, as the bitmap format
    // stores its numbers: `put(54, 4)` writes 36 00 00 00. `size` must not exceed 4, or the shift
    // would reach the width of the 32-bit value.
    auto put = [&file](uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            file.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    // A 14-byte file header followed by a 40-byte information header, 54 bytes in all, which is
    // why 54 appears both in the file's total size and as the offset of the pixels. For 64 x 32
    // the pixels take 192 * 32 = 6144 bytes and the file 6198. The order and width of each `put`
    // are fixed by the format.
    file += "BM";
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(width, 4);
    // A positive height means that the rows are stored from the bottom up.
    put(height, 4);
    // One colour plane, then 24 bits for each pixel; these two fields are 16 bits wide, unlike
    // their neighbours.
    put(1, 2);
    put(24, 2);
    put(0, 4);  // no compression
    put(pixels, 4);
    // The horizontal and vertical resolution in pixels per metre. The two zeros after them say
    // that no palette is used.
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    // The counter wraps every 256 bytes, so 6144 bytes hold each value 24 times. The data thus
    // includes zeros, quotes, backslashes, line breaks and bytes above 0x7F, each of which has to
    // survive the JSON text.
    for (int i = 0; i < pixels; ++i) {
        file.push_back(static_cast<char>(i & 0xFF));
    }
    return file;
}

// The same path as the page image test, but with a file of another format and of a size known in
// advance. The bitmap is stored under the JPEG's name because the copied fixture refers to that
// name, and it must come back as it was, neither converted nor compressed.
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

// Sends each command with no key besides its name and expects the refusal that belongs to it.
// There is no "Connect" before them, so the keys are judged before the state of the connection
// matters.
TEST_F(ParavonAppTest, EveryResultAndImageCommandGivesItsKeyErrorText) {
    const std::string missing = "{\"error\": \"Can't find ";
    const std::string mandatory = " mandatory for this command\"}";
    // Each row holds only the middle of the sentence. The first one becomes "Can't find 'type'
    // field which is mandatory for this command". The separators differ between commands, " or "
    // in some and "/" in others, so they are written out for each row and cannot be derived from
    // the keys.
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
    // Both lists grow in the same step, so the reply at a position belongs to the command at that
    // position, and a new command needs only a new row.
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
    // An empty variable counts as unset. The number stays text because it is used twice as it
    // stands: as an argument of the flooding client and inside the summary line that client is
    // expected to print.
    const char* countText = std::getenv("PARAVON_FLOOD_COUNT");
    const std::string count = countText != nullptr && *countText != '\0' ? countText : "2000";
    // The client program's command line is handed over through the environment, as `run` only
    // takes requests. Its one line of output precedes the replies, so four requests give five
    // lines and the usual replies start at index 1.
    const std::string client = std::string(PARAVON_REQUEST_FLOOD) + " ipc:///run/quorvex_reqrep.ipc " + count;
    ::setenv("PARAVON_PRELUDE", client.c_str(), 1);
    const auto result =
        run({"{\"command\":\"Connect\",\"name\":\"\"}",
             "{\"command\":\"GetPropertyValue\",\"property\":\"Version\"}",
             "{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}", "{\"command\":\"Disconnect\"}"},
            "\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) + "\"");
    ::unsetenv("PARAVON_PRELUDE");
    // Output and log are cut to 4000 characters each, since a flood can make both very long.
    ASSERT_TRUE(result.ok) << result.output.substr(0, 4000)
                           << paravon_test::readFile(serviceLog_).substr(0, 4000);
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 5u) << result.output.substr(0, 4000);
    // The sent and the answered number must both equal the requested count, and both kinds of
    // failure must be zero. With the default this reads "malformed requests: 2000, answered: 2000,
    // unanswered: 0, replies not JSON objects: 0".
    EXPECT_EQ(replies[0], "malformed requests: " + count + ", answered: " + count +
                              ", unanswered: 0, replies not JSON objects: 0");
    EXPECT_EQ(replies[1], "{\"result\":0,\"result_rfid\":1}");
    EXPECT_EQ(replies[2], "{\"result\":\"4.3\"}");
    EXPECT_EQ(replies[3], "{\"result\":true}");
    EXPECT_EQ(replies[4], "{\"result\":0,\"result_rfid\":1}");
}

}  // namespace

namespace {

// An image file drawn by ImageMagick, as coreutils' base64 writes it on one line, and its size as
// identify reports it ("<width>x<height>").
struct ClientImage {
    // Without line breaks, because it is pasted into a JSON string of a one-line request, where a
    // raw line break would make the request invalid.
    std::string base64;
    // Compared with the size in the library's call log, which makes `identify` the independent
    // witness for the decoded image's dimensions.
    std::string size;
};

// Draws the image first, since the other two tools read the file it leaves; ImageMagick picks the
// format from the file's extension. The check is an EXPECT because a function that returns a value
// cannot use ASSERT: on failure the caller continues with whatever the tools printed and the test
// is marked as failed.
ClientImage makeClientImage(const std::string& file, const std::string& size,
                            const std::string& options = "") {
    const bool made = paravon_test::runTool("/usr/bin/convert -size " + size + " gradient:red-blue " +
                                            options + " '" + file + "'")
                          .ok;
    const auto encoded = paravon_test::runTool("base64 -w0 '" + file + "'");
    const auto identified = paravon_test::runTool("/usr/bin/identify -format '%wx%h' '" + file + "'");
    EXPECT_TRUE(made && encoded.ok && identified.ok) << file;
    return {encoded.output, identified.output};
}

// The base64 text is inserted without escaping, as its alphabet holds no character that JSON or a
// single-quoted shell word treats specially. `index` is the page number: an image appended with
// light 128 and index 1 appears in the library's call as "light=128 page=1".
std::string appendImageRequest(const ClientImage& image, int light, int index) {
    return "{\"command\":\"AppendImage\",\"data\":\"" + image.base64 +
           "\",\"light\":" + std::to_string(light) + ",\"index\":" + std::to_string(index) + "}";
}

// The lines of the text that begin with one of the prefixes, in order.
Texts linesStartingWith(const std::string& text, const Texts& prefixes) {
    Texts found;
    for (const auto& line : lines(text)) {
        for (const auto& prefix : prefixes) {
            // With 0 as the starting position `rfind` can only match at the beginning of the line,
            // so a prefix that occurs further on does not count.
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
                // Takes a line once even when several prefixes fit it; without the break it would
                // be listed once for each.
                break;
            }
        }
    }
    return found;
}

// Adds ImageMagick to the requirements of the base fixture, for the tests that make their own
// images to send.
class ParavonAppImagesTest : public ParavonAppTest {
protected:
    void SetUp() override {
        ParavonAppTest::SetUp();
        // A skip in the base `SetUp` only returns from that function and control comes back here,
        // so the state has to be asked for before going on.
        if (IsSkipped()) {
            return;
        }
        if (!paravon_test::haveTool("/usr/bin/convert") || !paravon_test::haveTool("/usr/bin/identify")) {
            GTEST_SKIP() << "ImageMagick (/usr/bin/convert, /usr/bin/identify) is not installed";
        }
    }
};

// "AppendImage" gathers pages and "DoProcessImages" hands the gathered list to the library and
// starts a new one. Two documents are sent in one conversation to show the second step: the second
// call carries count=1 and none of the three pages sent before.
TEST_F(ParavonAppImagesTest, AppendedImagesReachTheLibraryOneDocumentAtATimeWithOrderedNotifications) {
    const ClientImage png = makeClientImage(dir_.file("page.png"), "40x30");
    const ClientImage jpeg = makeClientImage(dir_.file("page.jpg"), "33x17");
    const ClientImage bmp = makeClientImage(dir_.file("page.bmp"), "21x9", "-type TrueColor");
    const ClientImage next = makeClientImage(dir_.file("next.jpg"), "12x10");
    // The last request asks for the light of image 1 and gets 0. By then the results are those of
    // the second document, whose single page has index 0.
    const auto result =
        run({"{\"command\":\"Connect\",\"name\":\"\"}", appendImageRequest(png, 6, 0),
             appendImageRequest(jpeg, 24, 0), appendImageRequest(bmp, 128, 1),
             "{\"command\":\"DoProcessImages\"}", appendImageRequest(next, 6, 0),
             "{\"command\":\"DoProcessImages\"}", "{\"command\":\"CheckReaderImageLight\",\"index\":1}"});
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    const std::string done = "{\"result\": true}";
    EXPECT_EQ(lines(result.output),
              (Texts{"{\"result\":0}", done, done, done, done, done, done, "{\"result\":0}"}));

    // The recognition library got each document's own pages, each of the size identify reports, as
    // 24-bit colour images with the light and page the client gave.
    const Texts expectedCalls = {
        "_ExecuteCommand 36 * 0 -> 0 count=3 [type=1 light=6 page=0 " + png.size +
            "x24] [type=1 light=24 page=0 " + jpeg.size + "x24] [type=1 light=128 page=1 " + bmp.size +
            "x24]",
        "_ExecuteCommand 36 * 0 -> 0 count=1 [type=1 light=6 page=0 " + next.size + "x24]",
    };
    EXPECT_EQ(linesStartingWith(paravon_test::readFile(callLog_), {"_ExecuteCommand 36 "}), expectedCalls);

    // Each processing is announced by the command and by the library, then the pages come back in
    // their order, then the end.
    Texts expectedNotifications = {"OnProcessingStarted&",       "OnNotificationOptical&16&0",
                                   "OnProcessingStarted&",       "OnImageReady&6&0",
                                   "OnImageReady&24&0",          "OnImageReady&128&1",
                                   "OnNotificationOptical&16&1", "OnProcessingFinished&"};
    const Texts secondDocument = {"OnProcessingStarted&",       "OnNotificationOptical&16&0",
                                  "OnProcessingStarted&",       "OnImageReady&6&0",
                                  "OnNotificationOptical&16&1", "OnProcessingFinished&"};
    // The second document's sequence has the same shape with a single page. Joining both into one
    // list also checks the order between the documents: the first one's "OnProcessingFinished&"
    // has to come before anything of the second.
    expectedNotifications.insert(expectedNotifications.end(), secondDocument.begin(), secondDocument.end());
    // Only notifications of these kinds are compared. Optical notices with a code other than 16
    // are left out, so they may occur in between without failing the test.
    EXPECT_EQ(linesStartingWith(paravon_test::readFile(notifications_),
                                {"OnProcessing", "OnNotificationOptical&16&", "OnImageReady&"}),
              expectedNotifications);
}

// One conversation through the device commands, checked from two sides: the replies the client
// reads, and the calls the library logged. Reply and call lists have different lengths, since some
// commands make no call listed here and one sound request makes three.
TEST_F(ParavonAppImagesTest, DeviceCommandsDriveTheLibrary) {
    const ClientImage portrait = makeClientImage(dir_.file("face.jpg"), "24x32");
    const auto result = run({
        "{\"command\":\"Connect\",\"name\":\"\"}",
        "{\"command\":\"GetActiveLights\"}",
        "{\"command\":\"SetActiveLights\",\"lights\":6}",
        "{\"command\":\"GetActiveLights\"}",
        "{\"command\":\"GetSnapshot\",\"light\":6,\"mode\":1}",
        "{\"command\":\"Get_AvailableDevices\",\"index\":0}",
        "{\"command\":\"Get_AvailableDevices\",\"index\":5}",
        "{\"command\":\"Get_AvailableGraphicFormats\",\"index\":2}",
        "{\"command\":\"Get_AvailableGraphicFormats\",\"index\":3}",
        "{\"command\":\"BatteryStatusByIdx\",\"AIdx\":0}",
        "{\"command\":\"BatteryStatusByIdx\",\"AIdx\":3}",
        "{\"command\":\"PlaySound\",\"ATimes\":3}",
        "{\"command\":\"GetLED\",\"Idx\":0}",
        "{\"command\":\"CustomProcess\",\"AParams\":{\"job\":[1,\"x\"]}}",
        "{\"command\":\"CancelOpticalOperation\"}",
        "{\"command\":\"EjectDocument\"}",
        "{\"command\":\"AppendPortrait\",\"data\":\"" + portrait.base64 + "\",\"ext\":\".jpg\",\"type\":1}",
        "{\"command\":\"SetProcessParametersJson\",\"data\":{}}",
        "{\"command\":\"PortraitGraphicalAnalyze\",\"data\":{}}",
        "{\"command\":\"ComparePortraits\"}",
        "{\"command\":\"Disconnect\"}",
        "{\"command\":\"GetSnapshot\",\"light\":6,\"mode\":1}",
    });
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    // The sample reader: lights 6, 24 and 128, device type 0x11 with serial number 0x12345678,
    // formats JPEG, BMP and PNG, one battery at 87, and a custom process that answers its own text.
    const Texts expected = {
        "{\"result\":0}",       "{\"result\":158}",      "{\"result\": true}",
        "{\"result\":6}",       "{\"result\":0}",        "{\"result\":\"11_12345678\"}",
        "{\"result\":\"\"}",    "{\"result\":\"PNG\"}",  "{\"result\":\"\"}",
        "{\"result\": \"87\"}", "{\"error\": \"1\"}",    "{\"result\": \"OK\"}",
        "{\"result\": \"0\"}",  "{\"status\":\"done\"}", "{\"result\": true}",
        "{\"result\": \"OK\"}", "{\"result\": \"OK\"}",  "{\"result\": \"0\"}",
        "{\"result\": \"0\"}",  "{\"result\": \"0\"}",   "{\"result\":0,\"result_rfid\":0}",
        "{\"result\":26}",  // not connected any more
    };
    EXPECT_EQ(lines(result.output), expected);
    // What the library was sent, in order: the scan list of one light, the snapshot, three sounds
    // before the LED was read, the parameters as the client wrote them, the portrait as one graphics
    // field, the parameters, the analysis with an empty list and the comparison.
    const Texts expectedCalls = {
        "_ExecuteCommand 7 0 0 -> 0",
        "_ExecuteCommand 8 6 0 -> 0",
        "_ExecuteCommand 77 6 1 -> 0",
        "_ExecuteCommand 15 0 0 -> 0",
        "_ExecuteCommand 15 0 0 -> 0",
        "_ExecuteCommand 15 0 0 -> 0",
        "_ExecuteCommand 117 0 * -> 0",
        "_ExecuteCommand 536870938 * * -> 0 {\"job\":[1,\"x\"]}",
        "_ExecuteCommand 74 0 0 -> 0",
        "_ExecuteCommand 100 0 0 -> 0",
        "_ExecuteCommand 121 * 0 -> 0 count=1 [type=6 light=0 page=0 fields=1 field=201:Portrait]",
        "_ExecuteCommand 114 * 0 -> 0 {}",
        "_ExecuteCommand 86 * 0 -> 0 count=0",
        "_ExecuteCommand 86 0 0 -> 0",
    };
    // The space that ends each prefix matters: without it "_ExecuteCommand 7" would also take the
    // lines of 74 and 77, and "_ExecuteCommand 8" those of 86.
    const Texts prefixes = {"_ExecuteCommand 7 ",   "_ExecuteCommand 8 ",   "_ExecuteCommand 77 ",
                            "_ExecuteCommand 15 ",  "_ExecuteCommand 117 ", "_ExecuteCommand 536870938 ",
                            "_ExecuteCommand 74 ",  "_ExecuteCommand 100 ", "_ExecuteCommand 121 ",
                            "_ExecuteCommand 114 ", "_ExecuteCommand 86 "};
    // The list holds a single call 77, although "GetSnapshot" was sent twice. The second one,
    // after "Disconnect", was answered with 26 and did not reach the library.
    EXPECT_EQ(linesStartingWith(paravon_test::readFile(callLog_), prefixes), expectedCalls);
}

// Pairs each bad request with its exact error text, after one good "Connect" so that a missing
// connection cannot be the reason for a refusal.
TEST_F(ParavonAppImagesTest, EveryDeviceAndImageCommandGivesItsErrorTexts) {
    const ClientImage png = makeClientImage(dir_.file("page.png"), "8x8");
    const std::string wrongArgument = "{\"error\": \"wrong argument\"}";
    const std::string noImage = "{\"error\": \"could not retrieve image\"}";
    // The order of the rows matters in one place: "DoProcessImages" follows five refused
    // "AppendImage" requests and must report an empty list, which shows that none of them left a
    // page behind. Other rows fix the order of checks: a wrong `name` is refused although the
    // service is already connected, and the extension "abc" is reported before the undecodable
    // data beside it. An index of 0.5 counts as missing, and both -1 and 101 lie outside the
    // accepted number of sounds.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"command\":\"Connect\",\"name\":5}",
         "{\"error\": \"Can't find 'name' field which is mandatory for this command\"}"},
        {"{\"command\":\"SetActiveLights\",\"lights\":\"6\"}",
         "{\"error\": \"Can't find 'lights' field which is mandatory for this command\"}"},
        {"{\"command\":\"GetSnapshot\",\"light\":6}",
         "{\"error\": \"Can't find 'light' or 'mode' fields which are mandatory for this command\"}"},
        {"{\"command\":\"Get_AvailableDevices\"}",
         "{\"error\": \"Can't find 'index' field which is mandatory for this command\"}"},
        {"{\"command\":\"Get_AvailableGraphicFormats\",\"index\":0.5}",
         "{\"error\": \"Can't find 'index' field which is mandatory for this command\"}"},
        {"{\"command\":\"BatteryStatusByIdx\"}", "{\"error\": \"wrong battery index\"}"},
        {"{\"command\":\"PlaySound\",\"ATimes\":-1}", wrongArgument},
        {"{\"command\":\"PlaySound\",\"ATimes\":101}", wrongArgument},
        {"{\"command\":\"PlaySound\",\"ATimes\":4294967295}", wrongArgument},
        {"{\"command\":\"GetLED\"}", wrongArgument},
        {"{\"command\":\"CustomProcess\",\"AParams\":\"{}\"}", wrongArgument},
        {"{\"command\":\"AppendImage\",\"light\":6,\"index\":0}", wrongArgument},
        {"{\"command\":\"AppendImage\",\"data\":\"" + png.base64 + "\",\"index\":0}", wrongArgument},
        {"{\"command\":\"AppendImage\",\"data\":\"" + png.base64 + "\",\"light\":6}", wrongArgument},
        {"{\"command\":\"AppendImage\",\"data\":\"aGVsbG8=\",\"light\":6,\"index\":0}", noImage},
        {"{\"command\":\"AppendImage\",\"data\":\"%%%\",\"light\":6,\"index\":0}", noImage},
        {"{\"command\":\"DoProcessImages\"}", "{\"error\": \"empty images list\"}"},
        {"{\"command\":\"AppendPortrait\",\"data\":\"" + png.base64 + "\",\"ext\":\".png\",\"type\":-1}",
         wrongArgument},
        {"{\"command\":\"AppendPortrait\",\"data\":\"%%%\",\"ext\":\"abc\",\"type\":0}",
         "{\"error\": \"unsupported input image format\"}"},
        {"{\"command\":\"AppendPortrait\",\"data\":\"aGVsbG8=\",\"ext\":\".png\",\"type\":0}", noImage},
        {"{\"command\":\"SetProcessParametersJson\"}", "{\"error\": \"field 'data' is required!\"}"},
        {"{\"command\":\"SetProcessParametersJson\",\"data\":\"x\"}",
         "{\"error\": \"field 'data' must be are object!\"}"},
        {"{\"command\":\"PortraitGraphicalAnalyze\"}", "{\"error\": \"field 'data' is required!\"}"},
        {"{\"command\":\"PortraitGraphicalAnalyze\",\"data\":[]}",
         "{\"error\": \"field 'data' must be are object!\"}"},
    };
    // Both lists start with the successful "Connect" and are then extended row by row, so a reply
    // stays at its request's position.
    Texts requests = {"{\"command\":\"Connect\",\"name\":\"\"}"};
    Texts expected = {"{\"result\":0}"};
    for (const auto& [request, reply] : cases) {
        requests.push_back(request);
        expected.push_back(reply);
    }
    const auto result = run(requests);
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    EXPECT_EQ(lines(result.output), expected);
    // None of the refused requests reached the library; the empty list was announced and the
    // optical side went back to idle without a processing of its own.
    EXPECT_EQ(linesStartingWith(paravon_test::readFile(callLog_),
                                {"_ExecuteCommand 15 ", "_ExecuteCommand 36 ", "_ExecuteCommand 114 ",
                                 "_ExecuteCommand 117 ", "_ExecuteCommand 121 ", "_ExecuteCommand 86 ",
                                 "_ExecuteCommand 536870938 "}),
              Texts{});
    // Read without a filter, so a notification of any other kind would fail here as well. The one
    // line comes from "DoProcessImages" with its empty list, and no "OnProcessingFinished&"
    // follows it.
    EXPECT_EQ(lines(paravon_test::readFile(notifications_)), Texts{"OnProcessingStarted&"});
}

}  // namespace

namespace {

// Once "Disconnect" has unloaded the recognition library, the commands only it can answer give the
// adapter's not-loaded code (54), never its success.
TEST_F(ParavonAppTest, LibraryCommandsAfterDisconnectGiveTheNotLoadedCode) {
    // "Connect" comes first so that the library really was loaded once and is gone afterwards,
    // which is a different state from never having been connected.
    const auto result = run({
        "{\"command\":\"Connect\",\"name\":\"\"}",
        "{\"command\":\"Disconnect\"}",
        "{\"command\":\"SetProcessParametersJson\",\"data\":{}}",
        "{\"command\":\"PortraitGraphicalAnalyze\",\"data\":{}}",
        "{\"command\":\"ComparePortraits\"}",
        "{\"command\":\"CustomProcess\",\"AParams\":{\"job\":1}}",
    });
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    // The same code arrives in two forms: under "error code" for the commands that take a JSON
    // object, and under "result" for "ComparePortraits". In both it is text, not a number.
    EXPECT_EQ(lines(result.output),
              (Texts{"{\"result\":0}", "{\"result\":0,\"result_rfid\":0}", "{\"error code\": \"54\"}",
                     "{\"error code\": \"54\"}", "{\"result\": \"54\"}", "{\"error code\": \"54\"}"}));
    // Nothing reached the library after its release.
    const Texts calls = lines(paravon_test::readFile(callLog_));
    // Has to be fatal, because `back()` on an empty list is undefined.
    ASSERT_FALSE(calls.empty());
    // The log is in the order of the calls, so a release on the last line means that none of the
    // four later commands added a call after it.
    EXPECT_EQ(calls.back().rfind("_Free", 0), 0u) << calls.back();
}

}  // namespace

namespace {

// The "result" string of a reply, byte for byte; empty when the reply has none.
std::string replyResult(const std::string& reply) {
    rapidjson::Document parsed;
    parsed.Parse(reply.data(), reply.size());
    // The order of these conditions is needed: members may only be looked up in an object, and
    // RapidJSON's `[]` requires that the member exists. Each kind of unsuitable reply gives the
    // same empty string, so a caller that needs to tell it from an empty result has to look at the
    // reply itself.
    if (parsed.HasParseError() || !parsed.IsObject() || !parsed.HasMember("result") ||
        !parsed["result"].IsString()) {
        return {};
    }
    return std::string(parsed["result"].GetString(), parsed["result"].GetStringLength());
}

const std::string kSampleFolder = std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";

// A two-page booklet on the reader: each page under white, infrared and ultraviolet light, and the
// joined image of its two white pages that the library adds as page 2. Among page images of one
// light the bitmap getter takes the last match, the file getter the first.
TEST_F(ParavonAppTest, TwoPageDocumentImagesFollowTheFirstAndLastMatchRules) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    // Asks how many results of type 1 there are. With this fixture the answer is 7, which makes 6
    // the highest valid index in the last two requests.
    const std::string images = "{\"command\":\"IsReaderResultTypeAvailable\",\"type\":1}";
    // The checks below address the replies by position, from 0 for "Connect" to 12, so a request
    // inserted here shifts the numbers in the case table and in the checks after it.
    const auto result = run(
        {
            "{\"command\":\"Connect\",\"name\":\"\"}",
            "{\"command\":\"GetImages\"}",
            images,
            "{\"command\":\"GetReaderBitmapImageByLightIndex\",\"light\":24}",
            "{\"command\":\"GetReaderFileImageByLightIndex\",\"light\":24}",
            "{\"command\":\"GetReaderBitmapImageByLightIndexAndPageIndex\",\"light\":24,\"page\":0}",
            "{\"command\":\"GetReaderFileImageByLightIndexAndPageIndex\",\"light\":24,\"page\":1}",
            "{\"command\":\"GetReaderFileImageByLightIndex\",\"light\":6}",
            "{\"command\":\"GetReaderBitmapImageByLightIndexAndPageIndex\",\"light\":6,\"page\":1}",
            "{\"command\":\"GetReaderBitmapImageByLightIndex\",\"light\":6}",
            "{\"command\":\"GetReaderBitmapImageByLightIndexAndPageIndex\",\"light\":6,\"page\":2}",
            "{\"command\":\"CheckReaderImagePageIndex\",\"index\":6}",
            "{\"command\":\"CheckReaderImageLight\",\"index\":6}",
        },
        "", kSampleFolder + "/two_pages.json");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 13u) << result.output;
    EXPECT_EQ(replies[1], "{\"result\":0}");
    // Three lights on two pages, and the joined image.
    EXPECT_EQ(replies[2], "{\"result\":7}");
    // Requests 3 and 4 ask for light 24 without a page, and two images match: the bitmap getter
    // gives page 1 and the file getter page 0. With a page given, only one image matches and both
    // getters agree on it, so the rule no longer shows.
    struct Case {
        std::size_t reply;
        const char* file;
    } cases[] = {
        {3, "booklet_back_ir.jpg"},     // last match: page 1
        {4, "booklet_data_ir.jpg"},     // first match: page 0
        {5, "booklet_data_ir.jpg"},     // page 0 asked for
        {6, "booklet_back_ir.jpg"},     // page 1 asked for
        {7, "booklet_data_white.jpg"},  // first match: page 0
        {8, "booklet_back_white.jpg"},  // page 1 asked for
    };
    for (const auto& c : cases) {
        // Adds the reply's number to a failure message, as the cases share one check and could not
        // be told apart otherwise.
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(replyResult(replies[c.reply]), paravon_test::readFile(kSampleFolder + "/" + c.file));
    }
    // The last white image is the joined one, on page 2.
    const std::string joined = replyResult(replies[9]);
    // Light 6 matches three images, and the bitmap getter takes the last of them. It must not be
    // empty, because the comparison with reply 10 would also hold between two replies that lack a
    // result.
    ASSERT_FALSE(joined.empty()) << replies[9];
    EXPECT_EQ(replyResult(replies[10]), joined);
    // Index 6 is the last of the seven images, and its page and light confirm that the joined
    // image was added at the end as page 2 under white light.
    EXPECT_EQ(replies[11], "{\"result\":2}");
    EXPECT_EQ(replies[12], "{\"result\":6}");

    // As PIL sees it: twice the height of a page, the second page shown above the first, each half
    // close to its page (the joined image went through one more JPEG encoding) and far from the other.
    paravon_test::writeFile(dir_.file("joined.jpg"), joined);
    // The format is read from `opened`, since PIL's `convert` returns a new image that no longer
    // carries it. `d` averages the absolute difference over the three channels on a scale of 0 to
    // 255: below 4 leaves room for the loss of a JPEG encoding, above 10 means another picture.
    // The script stands in double quotes for the shell, so its own strings use single quotes.
    const auto compared = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image, ImageChops, ImageStat\n"
        "opened = Image.open(sys.argv[1]); j = opened.convert('RGB')\n"
        "first = Image.open(sys.argv[2]).convert('RGB'); second = Image.open(sys.argv[3]).convert('RGB')\n"
        "w, h = first.size\n"
        "top = j.crop((0, 0, w, h)); bottom = j.crop((0, h, w, 2 * h))\n"
        "d = lambda a, b: sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3\n"
        "print(opened.format, j.size == (w, 2 * h), d(top, second) < 4, "
        "d(bottom, first) < 4, d(top, first) > 10, d(bottom, second) > 10)\" '" +
        dir_.file("joined.jpg") + "' '" + kSampleFolder + "/booklet_data_white.jpg' '" + kSampleFolder +
        "/booklet_back_white.jpg'");
    ASSERT_TRUE(compared.ok) << compared.output;
    // The format, then the size check, the two close halves and the two distant ones, in the order
    // they are printed.
    EXPECT_EQ(compared.output, "JPEG True True True True True\n");
}

// "GetMRZLines", the MRZ result's JSON form and its XML form tell the same lines, as independent
// parsers read them, for each document on the reader.
TEST_F(ParavonAppTest, MrzLinesAgreeWithTheMrzResultsJsonAndXml) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    // One row for each document, with the text all three forms must agree on. The two lines of the
    // zone are joined by "^" in a single string.
    struct Case {
        const char* fixture;
        const char* lines;
    } cases[] = {
        {"fixture.json",
         "P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<^PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02"},
        {"two_pages.json",
         "P<UTOSAMPLE<<DOUBLE<PAGE<<<<<<<<<<<<<<<<<<<<^PV00000260UTO8506151M3201015<<<<<<<<<<<<<<02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Each document gets a service run of its own, and the three forms are read within the
        // same run, so they describe the same processing.
        const auto result = run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"GetImages\"}",
                                 "{\"command\":\"GetMRZLines\"}",
                                 "{\"command\":\"CheckReaderResultJSON\",\"type\":3,\"index\":0}",
                                 "{\"command\":\"CheckReaderResultXML\",\"type\":3,\"index\":0}"},
                                "", kSampleFolder + "/" + c.fixture);
        ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);
        const Texts replies = lines(result.output);
        ASSERT_EQ(replies.size(), 5u) << result.output;
        EXPECT_EQ(replyResult(replies[2]), c.lines);
        // The two forms go through files so that their quotes and angle brackets never pass
        // through the shell's command line.
        paravon_test::writeFile(dir_.file("mrz.json"), replyResult(replies[3]));
        paravon_test::writeFile(dir_.file("mrz.xml"), replyResult(replies[4]));
        // The MRZ lines field (type 51) wherever the forms hold it.
        const auto read = paravon_test::runTool(
            "/usr/bin/python3 -c \"import json, sys, xml.etree.ElementTree as ET\n"
            "def walk(v):\n"
            "    if isinstance(v, dict):\n"
            "        if v.get('FieldType') == 51: yield v.get('Buf_Text')\n"
            "        for x in v.values(): yield from walk(x)\n"
            "    elif isinstance(v, list):\n"
            "        for x in v: yield from walk(x)\n"
            "print(list(walk(json.load(open(sys.argv[1])))))\n"
            "print([f.findtext('Buf_Text') for f in ET.parse(sys.argv[2]).iter('Document_Text_Data_Field') "
            "if f.findtext('FieldType') == '51'])\" '" +
            dir_.file("mrz.json") + "' '" + dir_.file("mrz.xml") + "'");
        ASSERT_TRUE(read.ok) << read.output;
        // Python prints a list with one text as ['...'], so equality also proves that each form
        // holds exactly one field of type 51. The JSON form is searched for the number 51 at any
        // depth, the XML form for the text "51", as XML has no numbers.
        const std::string listed = "['" + std::string(c.lines) + "']\n";
        // The JSON form's list is printed first and the XML form's second; both must be identical,
        // hence the same line twice.
        EXPECT_EQ(read.output, listed + listed);
    }
}

}  // namespace

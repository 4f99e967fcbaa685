// Tests of the whole service process: the test launcher runs the service with the recording
// adapters on a temporary configuration and temporary endpoints, and nanocat talks to it as an
// independent client. Start-up failures, serving, a second instance and the log it writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/declaring_images.h"
#include "support/tools.h"

namespace {

using paravon_test::readFile;
using paravon_test::TempDir;
using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// The launcher as a child process, its standard output and error in `logFile`, its working folder
// `dir` and its adapter calls traced into `traceFile`.
class ServiceProcess {
public:
    ServiceProcess(const std::string& dir, const std::string& config, const std::string& requestEndpoint,
                   const std::string& logFile, const std::string& traceFile) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || ::chdir(dir.c_str()) != 0) {
                ::_exit(120);
            }
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("PARAVON_FAKE_TRACE", traceFile.c_str(), 1);
            const std::string notification = "ipc://" + dir + "/notification.ipc";
            ::execl(PARAVON_TEST_LAUNCHER, PARAVON_TEST_LAUNCHER, config.c_str(), requestEndpoint.c_str(),
                    notification.c_str(), static_cast<char*>(nullptr));
            ::_exit(121);
        }
    }
    ~ServiceProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // The exit status, or -1 when the process is still running after `timeout` (or died by a
    // signal).
    int waitExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (running() && std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return running() ? -1 : status_;
    }

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void terminate() {
        if (running()) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// The messages of a log in the default layout "<date> <time> <LEVEL> [default] <message>", each as
// "<LEVEL> <message>".
Texts messages(const std::string& log) {
    Texts out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const auto logger = line.find(" [default] ");
        const auto levelStart = line.rfind(' ', logger - 1);
        if (logger == std::string::npos || levelStart == std::string::npos) {
            out.push_back(line);
            continue;
        }
        out.push_back(line.substr(levelStart + 1, logger - levelStart - 1) + " " + line.substr(logger + 11));
    }
    return out;
}

// The most memory the process has held resident (VmHWM of /proc/PID/status), in bytes; 0 when
// it cannot be read.
uint64_t peakResidentBytes(pid_t pid) {
    std::istringstream status(readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

Texts linesOf(const std::string& text) {
    Texts out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        out.push_back(line);
    }
    return out;
}

class ServiceProcessTest : public ::testing::Test {
protected:
    std::string writeConfig(const std::string& text) {
        const std::string path = dir_.file("paravon.conf");
        paravon_test::writeFile(path, text);
        return path;
    }

    // The endpoint's socket file appears once the service serves; false after ten seconds.
    bool waitForSocket(ServiceProcess& service) const {
        for (int i = 0; i < 1000; ++i) {
            if (std::filesystem::exists(socketFile_)) {
                return true;
            }
            if (service.waitExit(10ms) != -1) {
                return false;
            }
        }
        return false;
    }

    paravon_test::CommandResult ask(const std::string& request) const {
        return paravon_test::runTool("nanocat --req --connect '" + endpoint_ + "' --data '" + request +
                                     "' --raw --recv-timeout 10");
    }

    TempDir dir_;
    std::string socketFile_ = dir_.file("reqrep.ipc");
    std::string endpoint_ = "ipc://" + socketFile_;
    std::string log_ = dir_.file("service.log");
    std::string trace_ = dir_.file("adapters.trace");
};

TEST_F(ServiceProcessTest, WithoutConfigurationFileItStopsAtOnce) {
    ServiceProcess service(dir_.path(), dir_.file("absent.conf"), endpoint_, log_, trace_);
    EXPECT_EQ(service.waitExit(30s), 1);
    EXPECT_EQ(messages(readFile(log_)), (Texts{"ERROR Can't open config file for read",
                                               "ERROR [CRITICAL] Can't find reader config file"}));
    EXPECT_FALSE(std::filesystem::exists(socketFile_));
    EXPECT_FALSE(std::filesystem::exists(trace_)) << "no adapter was built";
}

TEST_F(ServiceProcessTest, ReaderThatCannotStartEndsStartUpWithItsOwnLogging) {
    // The logging configuration named by the file applies from its own line on.
    const std::string logging = dir_.file("logging.conf");
    paravon_test::writeFile(logging, std::string("* GLOBAL:\n    FORMAT = \"custom|%level|%msg\"\n"));
    const std::string config = writeConfig(R"({"LoggerDaemon": ")" + logging + R"("})");

    ServiceProcess service(dir_.path(), config, endpoint_, log_, trace_);
    EXPECT_EQ(service.waitExit(30s), 1);
    EXPECT_EQ(linesOf(readFile(log_)), (Texts{
                                           "custom|INFO|Logger config successfully loaded",
                                           "custom|INFO|paravon_app starting",
                                           "custom|ERROR|Wrong STRING property requested: LibOrlith40",
                                           "custom|ERROR|[CRITICAL] Optical SDK path is not set",
                                           "custom|ERROR|Can't initialize reader",
                                       }));
    EXPECT_FALSE(std::filesystem::exists(socketFile_)) << "the endpoint is never bound";
    // Torn down in order: the recognition library's callbacks stopped and the RFID side disconnected,
    // then the RFID adapter before the optical one.
    EXPECT_EQ(linesOf(readFile(trace_)), (Texts{
                                             "ParavonOptical::ParavonOptical",
                                             "ParavonRFID::ParavonRFID",
                                             "ParavonOptical::Initialize",
                                             "ParavonOptical::StopCallbacks",
                                             "ParavonRFID::Disconnect",
                                             "ParavonRFID::~ParavonRFID",
                                             "ParavonOptical::~ParavonOptical",
                                         }));
}

TEST_F(ServiceProcessTest, UnreadableLoggingConfigurationKeepsTheDefaults) {
    const std::string config =
        writeConfig(R"({"LoggerDaemon": ")" + dir_.file("absent-logging.conf") + R"("})");
    ServiceProcess service(dir_.path(), config, endpoint_, log_, trace_);
    EXPECT_EQ(service.waitExit(30s), 1);
    const Texts lines = messages(readFile(log_));
    // The logging library's own complaint about the file may stand in between.
    const Texts expected = {"INFO Logger config successfully loaded", "INFO paravon_app starting",
                            "ERROR Wrong STRING property requested: LibOrlith40",
                            "ERROR [CRITICAL] Optical SDK path is not set", "ERROR Can't initialize reader"};
    Texts ours;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(ours),
                 [](const std::string& line) { return line.find("EASYLOGGING++") == std::string::npos; });
    EXPECT_EQ(ours, expected) << readFile(log_);
}

TEST_F(ServiceProcessTest, ServesNanocatAndKeepsItsEndpoint) {
    if (!paravon_test::haveTool("nanocat")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
    }
    // Any readable file stands for a loadable library with the recording adapters.
    const std::string config =
        writeConfig(R"({"LibOrlith40": ")" + std::string(PARAVON_TEST_LAUNCHER) + R"("})");
    ServiceProcess service(dir_.path(), config, endpoint_, log_, trace_);
    ASSERT_TRUE(waitForSocket(service)) << readFile(log_);

    struct Case {
        const char* request;
        const char* reply;
    } cases[] = {
        {R"({"command": "connect"})", R"({"error": "Invalid command passed: connect"})"},
        {R"({"command": "Connect", "name": ""})", R"({"result":0})"},
        {R"({"command": 5})", R"({"error": "Can't find \"command\" field"})"},
        {R"({"command":"GetPropertyValue","property":"DoRFID"})", R"({"result":false})"},
        {R"({"command": "SetPropertyValue", "property": "RFIDPassword", "value": "s3cret-value"})",
         R"({"result": true})"},
        {R"({"command": "GetPropertyValue", "property": "RFIDPassword"})", R"({"result":"s3cret-value"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const auto result = ask(c.request);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, c.reply);
    }
    // Only the service's user and group may connect.
    struct stat status {};
    ASSERT_EQ(::stat(socketFile_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0660u);

    // A second instance cannot take the endpoint: it says so and ends; the first serves on.
    TempDir other;
    ServiceProcess second(other.path(), config, endpoint_, other.file("service.log"), other.file("trace"));
    EXPECT_EQ(second.waitExit(30s), 1);
    const Texts secondLog = messages(readFile(other.file("service.log")));
    EXPECT_NE(std::find(secondLog.begin(), secondLog.end(),
                        "FATAL <IpcReplySocket> can't bind: Address already in use"),
              secondLog.end())
        << readFile(other.file("service.log"));
    EXPECT_EQ(ask(R"({"command": "connect"})").output, R"({"error": "Invalid command passed: connect"})");
    ASSERT_TRUE(service.running());
    service.terminate();

    const std::string log = readFile(log_);
    EXPECT_EQ(log.find("s3cret-value"), std::string::npos) << "a password reached the log";
    const Texts lines = messages(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"(INFO <IpcReplySocket> request <--- : {"command":"SetPropertyValue",)"
                        R"("property":"RFIDPassword","value":"***"})"),
              lines.end())
        << log;
    EXPECT_NE(std::find(lines.begin(), lines.end(), R"(INFO <IpcReplySocket> reply ---> : {"result":"***"})"),
              lines.end())
        << log;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        R"(INFO <IpcReplySocket> reply ---> : {"error": "Invalid command passed: connect"})"),
              lines.end())
        << log;
}

TEST_F(ServiceProcessTest, DeeplyNestedRequestsAreRefusedAndTheServiceServesOn) {
    if (!paravon_test::haveTool("nanocat")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
    }
    const std::string config =
        writeConfig(R"({"LibOrlith40": ")" + std::string(PARAVON_TEST_LAUNCHER) + R"("})");
    ServiceProcess service(dir_.path(), config, endpoint_, log_, trace_);
    ASSERT_TRUE(waitForSocket(service)) << readFile(log_);

    const std::string version = R"({"command":"GetPropertyValue","property":"Version"})";
    const auto before = ask(version);
    ASSERT_TRUE(before.ok);
    ASSERT_NE(before.output.find("\"result\""), std::string::npos) << before.output;
    // Far too long for a command line: nanocat sends them from files.
    for (const std::size_t depth : {std::size_t{1000000}, std::size_t{10000000}}) {
        SCOPED_TRACE(depth);
        const std::string request = dir_.file("deep.json");
        paravon_test::writeFile(request, R"({"command":"GetPropertyValue","x":)" + std::string(depth, '[') +
                                             std::string(depth, ']') + "}");
        const auto result = paravon_test::runTool("nanocat --req --connect '" + endpoint_ + "' --file '" +
                                                  request + "' --raw --recv-timeout 120");
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, R"({"error": "Malformed JSON"})");
        ASSERT_EQ(service.waitExit(10ms), -1) << "the service ended";
        EXPECT_EQ(ask(version).output, before.output);
    }
}

// Image files of a few hundred bytes that declare gigabytes (a PNG's text chunk of 2 GiB, an
// arithmetic-coded JPEG of 9000 x 9000 pixels with nothing in its scan) once made the service take
// 2 GB for each request. Through the socket, each is refused and the most the service has held
// resident stays where it was.
TEST_F(ServiceProcessTest, ImageFilesDeclaringGigabytesLeaveItsMemoryFlat) {
    if (!paravon_test::haveTool("nanocat") || !paravon_test::haveTool("base64")) {
        GTEST_SKIP() << "nanocat (nanomsg-utils) or coreutils base64 is not installed";
    }
    const std::string config =
        writeConfig(R"({"LibOrlith40": ")" + std::string(PARAVON_TEST_LAUNCHER) + R"("})");
    ServiceProcess service(dir_.path(), config, endpoint_, log_, trace_);
    ASSERT_TRUE(waitForSocket(service)) << readFile(log_);
    // A first decode sets up what every later one uses.
    const std::string warmUp = R"({"command": "AppendImage", "data": "aGVsbG8=", "light": 6, "index": 0})";
    EXPECT_EQ(ask(warmUp).output, R"({"error": "could not retrieve image"})");
    const uint64_t before = peakResidentBytes(service.pid());
    ASSERT_GT(before, 0u);

    for (const auto& [name, bytes] :
         {std::pair{"text.png", paravon_test::pngDeclaringTwoGibibytesOfText()},
          std::pair{"flat.jpg", paravon_test::arithmeticJpegHeaderOnly(9000, 9000)}}) {
        SCOPED_TRACE(name);
        paravon_test::writeFile(dir_.file(name), bytes);
        const auto encoded = paravon_test::runTool("base64 -w0 '" + dir_.file(name) + "'");
        ASSERT_TRUE(encoded.ok);
        for (const std::string& request :
             {R"({"command":"AppendImage","data":")" + encoded.output + R"(","light":6,"index":0})",
              R"({"command":"AppendPortrait","data":")" + encoded.output + R"(","ext":".jpg","type":0})"}) {
            const auto result = ask(request);
            EXPECT_TRUE(result.ok);
            EXPECT_EQ(result.output, R"({"error": "could not retrieve image"})");
        }
    }
    ASSERT_TRUE(service.running());
    EXPECT_LT(peakResidentBytes(service.pid()), before + (uint64_t{64} << 20));
}

}  // namespace

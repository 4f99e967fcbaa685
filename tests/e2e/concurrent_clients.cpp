// Several clients at once against the running service, each on its own request socket: chip-reader
// commands (certificate stores, cancelling, exports, chip images, readings, reconnecting after the
// reader was lost) mixed with result queries, in a loop. Every request must be answered with a JSON
// object; the summary line counts the chip commands the library answered and those that found it gone.
// Before the clients start, one socket connects the reader and switches on the comparison of the
// chip's texts with the document's, so that finished readings reach the recognition library too.
// With --long-readings, two more clients take part: one asks for chip readings one after another
// (each answered at once, the readings queued), one cancels now and then, and the images of every
// finished document are saved into RESULTS_FOLDER, as image files and as XML.
//   concurrent_clients ENDPOINT CLIENTS REQUESTS_PER_CLIENT [SEED] [--long-readings RESULTS_FOLDER]
// Exit status 0 when every request was answered with a JSON object, 1 otherwise.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <rapidjson/document.h>

namespace {

// The chip-reader's "not initialised" code as the replies write it.
constexpr char kLibraryGone[] = "2147549186";

struct Request {
    const char* text;
    // Weight among the requests: how often a client picks it.
    unsigned weight;
    // A chip-reader command whose "result" tells whether the library answered.
    bool chip;
};

// The certificate-store command 50 is the one the stand-in loses the reader in the middle of.
const Request kRequests[] = {
    {R"({"command":"RefreshPACertStore"})", 6, true},
    {R"({"command":"PKDClearPAStore"})", 3, true},
    {R"({"command":"PKDClearTAStore"})", 2, true},
    {R"({"command":"PKDRefreshPAStore"})", 2, true},
    {R"({"command":"PKDRefreshTAStore"})", 2, true},
    {R"({"command":"RFIDCancelReading"})", 5, true},
    {R"({"command":"PKDAddResource","AData":"MIIBCgKCAQEA","AName":"store.der","AType":1,"AutoRefresh":true})",
     2, true},
    {R"({"command":"SetRFIDTCCParams","tccParams":{"TA_URL":"x"}})", 2, true},
    {R"({"command":"GetRFIDDGRawData","type":1})", 4, true},
    {R"({"command":"GetRFIDDGRawData","type":701})", 3, true},
    {R"({"command":"GetRFIDGraphicsBitmapByFieldType","AType":201})", 3, true},
    {R"({"command":"GetRFIDGraphicsFileImageByFieldType","AType":201})", 3, true},
    {R"({"command":"CheckRFIDResultXML","type":104})", 2, false},
    {R"({"command":"CheckRFIDResultJSON","type":104})", 2, false},
    {R"({"command":"WaitAndReadRFID"})", 3, false},
    {R"({"command":"Connect","name":""})", 4, false},
    {R"({"command":"CheckReaderResult","type":6,"index":0,"output":0})", 4, false},
    {R"({"command":"CheckReaderResult","type":3,"index":0,"output":524288})", 2, false},
    {R"({"command":"CheckReaderResultXML","type":3,"index":0})", 2, false},
    {R"({"command":"IsReaderResultTypeAvailable","type":1})", 2, false},
    {R"({"command":"GetPropertyValue","property":"CheckStatusOptical"})", 3, false},
    {R"({"command":"GetPropertyValue","property":"CheckStatusRFID"})", 2, false},
    {R"({"command":"GetPropertyValue","property":"PagesCount"})", 2, false},
    {R"({"command":"GetTextFieldByType","type":8})", 2, false},
    {R"({"command":"GetMRZLines"})", 2, false},
    {R"({"command":"GetReaderBitmapImage","index":0})", 2, false},
    {R"({"command":"GetReaderFileImageByLightIndex","light":6})", 1, false},
    {R"({"command":"GetGraphicFieldByTypeAndSource","type":201,"source":6})", 1, false},
    {R"({"command":"GetReaderGraphicsFileImageByFieldType","type":201})", 2, false},
    {R"({"command":"GetTextFieldByTypeAndSource","type":8,"source_type":17,"source_original":false,"LCID":0})",
     1, false},
    {R"({"command":"ClearResults"})", 3, false},
    {R"({"command":"GetImages"})", 1, false},
};

// Sent once, in order, before the clients start; counted with theirs.
const Request kSetUp[] = {{R"({"command":"Connect","name":""})", 1, false},
                          {R"({"command":"SetPropertyValue","property":"DoOCRAnalize","value":true})", 1, false}};

// The two clients of --long-readings: requests in turn, each after a pause, so that readings run for
// a while between the cancels.
const Request kReader[] = {{R"({"command":"WaitAndReadRFID"})", 1, false},
                           {R"({"command":"GetPropertyValue","property":"CheckStatusRFID"})", 1, false},
                           {R"({"command":"WaitAndReadRFID"})", 1, false},
                           {R"({"command":"GetImages"})", 1, false}};
const Request kCanceller[] = {{R"({"command":"RFIDCancelReading"})", 1, true}};
constexpr long kReaderRequests = 48;
constexpr auto kReaderPause = std::chrono::milliseconds(150);
constexpr long kCancellerRequests = 12;
constexpr auto kCancellerPause = std::chrono::milliseconds(700);

struct Tally {
    std::atomic<long> answered{0};
    std::atomic<long> unanswered{0};
    std::atomic<long> notObjects{0};
    std::atomic<long> chipAnswered{0};
    std::atomic<long> chipGone{0};
};

// A request socket connected to `endpoint`; -1 when that failed.
int connectTo(const char* endpoint) {
    const int socket = nn_socket(AF_SP, NN_REQ);
    // Generous: a request may wait for a reading or a lost reader's disconnection.
    const int timeoutMs = 60000;
    if (socket < 0 || nn_setsockopt(socket, NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs) < 0 ||
        nn_connect(socket, endpoint) < 0) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", endpoint, nn_strerror(nn_errno()));
        return -1;
    }
    return socket;
}

// Sends `count` requests, each chosen by `next`, and tallies their replies. After a request that went
// unanswered the rest are counted unanswered without being sent: the service is gone or stuck, and
// waiting out each time-out would only delay the verdict.
template <class Next>
void sendRequests(int socket, long count, Next next, Tally& tally) {
    for (long i = 0; i < count; ++i) {
        const Request& request = next();
        const std::string text = request.text;
        char* reply = nullptr;
        const int length =
            nn_send(socket, text.data(), text.size(), 0) < 0 ? -1 : nn_recv(socket, &reply, NN_MSG, 0);
        if (length < 0) {
            std::fprintf(stderr, "%s went unanswered: %s\n", request.text, nn_strerror(nn_errno()));
            tally.unanswered += count - i;
            return;
        }
        ++tally.answered;
        rapidjson::Document parsed;
        parsed.Parse(reply, static_cast<size_t>(length));
        if (parsed.HasParseError() || !parsed.IsObject()) {
            std::fprintf(stderr, "%s got a reply that is not a JSON object\n", request.text);
            ++tally.notObjects;
        } else if (request.chip) {
            const std::string answer(reply, static_cast<size_t>(length));
            if (answer.find(kLibraryGone) != std::string::npos) {
                ++tally.chipGone;
            } else {
                ++tally.chipAnswered;
            }
        }
        nn_freemsg(reply);
    }
}

// Sends `count` requests of `turns` in turn, each after `pause`.
template <std::size_t N>
void runPacedClient(const char* endpoint, const Request (&turns)[N], long count,
                    std::chrono::milliseconds pause, Tally& tally) {
    const int socket = connectTo(endpoint);
    if (socket < 0) {
        tally.unanswered += count;
        return;
    }
    std::size_t turn = 0;
    sendRequests(
        socket, count,
        [&]() -> const Request& {
            std::this_thread::sleep_for(pause);
            return turns[turn++ % N];
        },
        tally);
    nn_close(socket);
}

void runClient(const char* endpoint, long count, unsigned seed, Tally& tally) {
    std::mt19937 random(seed);
    std::vector<unsigned> weights;
    for (const auto& request : kRequests) {
        weights.push_back(request.weight);
    }
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    const int socket = connectTo(endpoint);
    if (socket < 0) {
        tally.unanswered += count;
        return;
    }
    sendRequests(
        socket, count, [&]() -> const Request& { return kRequests[pick(random)]; }, tally);
    nn_close(socket);
}

}  // namespace

int main(int argc, char** argv) {
    // Options follow the positional arguments.
    int positional = 1;
    while (positional < argc && std::strncmp(argv[positional], "--", 2) != 0) {
        ++positional;
    }
    const char* resultsFolder = nullptr;
    bool usable = positional >= 4;
    for (int i = positional; usable && i < argc; i += 2) {
        usable = std::strcmp(argv[i], "--long-readings") == 0 && i + 1 < argc;
        resultsFolder = usable ? argv[i + 1] : nullptr;
    }
    if (!usable) {
        std::fprintf(
            stderr,
            "usage: %s ENDPOINT CLIENTS REQUESTS_PER_CLIENT [SEED] [--long-readings RESULTS_FOLDER]\n",
            argv[0]);
        return 2;
    }
    const long clients = std::strtol(argv[2], nullptr, 10);
    const long count = std::strtol(argv[3], nullptr, 10);
    const unsigned seed = positional > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 7u;
    Tally tally;
    std::vector<Request> setUpRequests(std::begin(kSetUp), std::end(kSetUp));
    // Lives as long as the set-up's request that points at it.
    std::string resultsPath;
    if (resultsFolder != nullptr) {
        resultsPath = std::string(R"({"command":"SetPropertyValue","property":"saveResultsPath","value":")") +
                      resultsFolder + "\"}";
        setUpRequests.push_back({resultsPath.c_str(), 1, false});
        setUpRequests.push_back(
            {R"({"command":"SetPropertyValue","property":"SaveImages","value":true})", 1, false});
        setUpRequests.push_back(
            {R"({"command":"SetPropertyValue","property":"XMLImageResults","value":true})", 1, false});
    }
    const long setUp = static_cast<long>(setUpRequests.size());
    if (const int socket = connectTo(argv[1]); socket >= 0) {
        size_t step = 0;
        sendRequests(
            socket, setUp, [&]() -> const Request& { return setUpRequests[step++]; }, tally);
        nn_close(socket);
    } else {
        tally.unanswered += setUp;
    }
    std::vector<std::thread> threads;
    for (long c = 0; c < clients; ++c) {
        threads.emplace_back(runClient, argv[1], count, seed + static_cast<unsigned>(c), std::ref(tally));
    }
    long paced = 0;
    if (resultsFolder != nullptr) {
        threads.emplace_back([&] { runPacedClient(argv[1], kReader, kReaderRequests, kReaderPause, tally); });
        threads.emplace_back(
            [&] { runPacedClient(argv[1], kCanceller, kCancellerRequests, kCancellerPause, tally); });
        paced = kReaderRequests + kCancellerRequests;
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::printf(
        "requests: %ld, answered: %ld, unanswered: %ld, replies not JSON objects: %ld, chip commands the "
        "library answered: %ld, chip commands that found it gone: %ld\n",
        setUp + clients * count + paced, tally.answered.load(), tally.unanswered.load(),
        tally.notObjects.load(), tally.chipAnswered.load(), tally.chipGone.load());
    return tally.unanswered == 0 && tally.notObjects == 0 ? 0 : 1;
}

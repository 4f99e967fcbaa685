// A client that sends the service a stream of malformed requests over its request socket: texts
// that are not JSON, JSON that nests too deep or is not an object, unknown commands, and known
// commands whose members are missing, of the wrong type or out of range. It checks that every one
// is answered, then prints a summary line.
//   request_flood ENDPOINT COUNT [SEED]
// Exit status 0 when every request was answered with a JSON object, 1 otherwise.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace {

// Known commands, so that malformed members reach the handlers and not only the dispatch.
const char* const kCommands[] = {"GetPropertyValue",
                                 "SetPropertyValue",
                                 "GetTextFieldByType",
                                 "GetTextFieldByTypeAndLCID",
                                 "GetTextFieldByTypeAndSource",
                                 "GetImages",
                                 "IsReaderResultTypeAvailable",
                                 "CheckReaderResult",
                                 "CheckReaderImageLight",
                                 "CheckReaderImagePageIndex",
                                 "CheckReaderResultFromList",
                                 "CheckReaderResultXML",
                                 "CheckReaderResultJSON",
                                 "CheckRFIDResultXML",
                                 "CheckRFIDResultJSON",
                                 "GetReaderBitmapImage",
                                 "GetReaderBitmapImageByLightIndex",
                                 "GetReaderBitmapImageByLightIndexAndPageIndex",
                                 "GetReaderGraphicsBitmapByFieldType",
                                 "GetReaderGraphicsFileImageByFieldType",
                                 "GetGraphicFieldByTypeAndSource",
                                 "GetReaderFileImage",
                                 "GetReaderFileImageByLightIndex",
                                 "GetReaderFileImageByLightIndexAndPageIndex",
                                 "GetBarcodeModuleCount",
                                 "GetBarcodeModuleDataByIdx",
                                 "SetActiveLights",
                                 "BatteryStatusByIdx",
                                 "AppendImage",
                                 "AppendPortrait",
                                 "SetProcessParametersJson",
                                 "GetRFIDGraphicsBitmapByFieldType",
                                 "GetRFIDGraphicsFileImageByFieldType",
                                 "GetRFIDDGRawData",
                                 "AppendRFIDData",
                                 "SetRFIDTCCParams",
                                 "PKDAddResource",
                                 "CustomProcess",
                                 "ComparePortraits",
                                 "PortraitGraphicalAnalyze",
                                 "GetMRZLines"};

// Member names the handlers read.
const char* const kKeys[] = {"property", "value",  "type",  "index", "light",  "page", "source", "lcid",
                             "output",   "format", "image", "data",  "params", "name", "dg",     "list"};

// Values of every JSON type and of edge sizes.
const char* const kValues[] = {"null",
                               "true",
                               "-1",
                               "0",
                               "2147483648",
                               "-2147483649",
                               "1e308",
                               "1.5",
                               "\"\"",
                               "\"x\"",
                               "\"\\u0000\"",
                               "[]",
                               "{}",
                               "[[[]]]",
                               "{\"a\":{}}",
                               "\"AAAA\"",
                               "\"data:image/png;base64,iVBORw0KGgo=\"",
                               "9999999999999999999999"};

template <class T, std::size_t N>
const char* pick(std::mt19937& random, const T (&items)[N]) {
    return items[random() % N];
}

std::string randomBytes(std::mt19937& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

std::string malformed(std::mt19937& random) {
    const std::string command = pick(random, kCommands);
    switch (random() % 10) {
        case 0:  // Not JSON at all.
            return randomBytes(random, random() % 64);
        case 1: {  // A valid request cut short.
            const std::string whole = "{\"command\":\"" + command + "\",\"" + pick(random, kKeys) +
                                      "\":" + pick(random, kValues) + "}";
            return whole.substr(0, random() % whole.size());
        }
        case 2:  // Nesting far past any real request.
            return std::string(1000 + random() % 2000, '[') + std::string(random() % 2 ? 0 : 3000, ']');
        case 3:  // JSON that is not an object, or an object without a usable command.
            return pick(random, kValues);
        case 4:
            return std::string("{\"command\":") + pick(random, kValues) + "}";
        case 5:  // An unknown command, its name with odd bytes.
            return "{\"command\":\"" + command + "\\u0000" + std::to_string(random() % 1000) + "\"}";
        case 6:  // A known command without its members.
            return "{\"command\":\"" + command + "\"}";
        case 7: {  // A known command with members of every wrong type.
            std::string text = "{\"command\":\"" + command + "\"";
            for (unsigned i = random() % 4 + 1; i > 0; --i) {
                text += std::string(",\"") + pick(random, kKeys) + "\":" + pick(random, kValues);
            }
            return text + "}";
        }
        case 8:  // A valid request with a byte changed.
        {
            std::string text = "{\"command\":\"" + command + "\",\"" + pick(random, kKeys) +
                               "\":" + pick(random, kValues) + "}";
            text[random() % text.size()] = static_cast<char>(random());
            return text;
        }
        default:  // A settings read of names that are not settings.
            return "{\"command\":\"GetPropertyValue\",\"property\":\"" + randomBytes(random, random() % 8) +
                   "\"}";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s ENDPOINT COUNT [SEED]\n", argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 56u);

    const int socket = nn_socket(AF_SP, NN_REQ);
    // A generous bound for one reply; the service answers malformed requests at once.
    const int timeoutMs = 60000;
    if (socket < 0 || nn_setsockopt(socket, NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs) < 0 ||
        nn_connect(socket, argv[1]) < 0) {
        std::fprintf(stderr, "cannot connect to %s: %s\n", argv[1], nn_strerror(nn_errno()));
        return 1;
    }
    long answered = 0;
    long unanswered = 0;
    long notObjects = 0;
    for (long i = 0; i < count; ++i) {
        const std::string request = malformed(random);
        if (nn_send(socket, request.data(), request.size(), 0) < 0) {
            std::fprintf(stderr, "request %ld could not be sent: %s\n", i, nn_strerror(nn_errno()));
            ++unanswered;
            continue;
        }
        char* reply = nullptr;
        const int length = nn_recv(socket, &reply, NN_MSG, 0);
        if (length < 0) {
            std::fprintf(stderr, "request %ld went unanswered: %s\n", i, nn_strerror(nn_errno()));
            ++unanswered;
            continue;
        }
        rapidjson::Document parsed;
        parsed.Parse(reply, static_cast<std::size_t>(length));
        if (parsed.HasParseError() || !parsed.IsObject()) {
            std::fprintf(stderr, "request %ld got a reply that is not a JSON object\n", i);
            ++notObjects;
        }
        nn_freemsg(reply);
        ++answered;
    }
    nn_close(socket);
    std::printf("malformed requests: %ld, answered: %ld, unanswered: %ld, replies not JSON objects: %ld\n",
                count, answered, unanswered, notObjects);
    return unanswered == 0 && notObjects == 0 ? 0 : 1;
}

// The description of a simulated document reader and of the document lying on it, read from a JSON
// fixture file: devices, lights, graphic formats, page images by light, and the recognition results.
// The stand-in recognition library answers from it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlith_standin {

struct DeviceFixture {
    std::string name;
    uint32_t deviceType = 0;
    uint32_t serialNumber = 0;
    uint32_t features = 0;
    uint32_t lights = 0;
    uint32_t videoModes = 0;
    uint64_t labelSerialNumber = 0;
    std::string labelSerialNumberText;
};

// One field of a text (3, 17) or graphics (6, 19) result, one barcode (5), one verified field (15)
// or one authenticity check (20); each result type reads the members it needs.
struct FieldFixture {
    int32_t fieldType = 0;
    std::string name;
    std::string text;
    std::vector<int32_t> rect;  // left, top, right, bottom
    std::string imageFile;      // graphics: a JPEG file
    int64_t imageSize = -1;     // graphics: the bitmap header's image-size word; -1: the pixel count
    int32_t barcodeType = 0;
    int32_t result = 0;                          // authenticity: the check's result
    std::map<std::string, std::string> sources;  // verified fields: "MRZ", "RFID", "Visual", "Barcode"
    std::vector<uint8_t> matrix;                 // verified fields: comparison matrix
};

struct ResultFixture {
    int32_t type = 0;
    int32_t page = 0;
    uint32_t light = 0;
    std::vector<FieldFixture> fields;
    // MRZ test quality (7)
    int32_t checkSums = 2;
    int32_t textualFilling = 2;
    // chosen candidate (9)
    std::string documentName;
    int32_t documentId = 0;
    double probability = 0.0;
    // The document format of the chosen candidate (2: a two-page booklet); -1: not given.
    int32_t documentFormat = -1;
};

struct PageFixture {
    // light value → JPEG file of the page under that light
    std::map<uint32_t, std::string> images;
};

struct Fixture {
    std::string folder;  // where relative file names are looked up
    uint32_t version = 0x00040003;
    std::vector<DeviceFixture> devices;
    uint64_t capabilities = 0;
    uint64_t authCapabilities = 0;
    std::vector<uint32_t> lights;  // the device's lights, in order: also the default scan list
    std::vector<std::string> graphicFormats;
    int64_t videoMode = 0;
    int64_t lowLight = 0;
    std::vector<int32_t> batteries;
    bool calibrated = true;
    std::optional<std::string> databaseInfo;
    std::optional<std::string> customProcessAnswer;
    int64_t connectResult = 0;
    int64_t customProcessResult = 0;
    int64_t portraitAnalyzeResult = 0;
    int64_t snapshotResult = 0;
    bool scanningNotice = false;
    bool connectNotices = false;
    bool documentOnConnect = false;
    bool asyncFinish = false;
    // Extra notifications (code, value) a scan or processing sends right after its start notice,
    // and whether it then delivers one null container to the result callback.
    std::vector<std::pair<int64_t, int64_t>> processingNotices;
    bool nullResult = false;
    // Answered by _CheckResult for a type and index it has no result for (0: nothing).
    uint64_t missingStatus = 0;
    // A processing the library starts on its own (as on a document found by video detection), every
    // this many milliseconds while it is initialised; 0 for never.
    int64_t selfProcessingEveryMs = 0;
    // How long _Free still takes after it has dropped the results, as a library that frees slowly.
    int64_t freeDelayMs = 0;
    // The library holds one lock of its own while it calls back and while it answers a query, as a
    // closed library may.
    bool lockAroundCallbacks = false;
    std::vector<PageFixture> pages;
    std::vector<ResultFixture> results;
    // The verified-field result that command 44 (lexical analysis) adds or replaces, if any.
    std::optional<ResultFixture> lexicalAnalysis;
};

// Reads a fixture file; false with `error` set when the file cannot be read or is not a fixture.
bool LoadFixture(const std::string& file, Fixture& fixture, std::string& error);

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& file);

}  // namespace orlith_standin

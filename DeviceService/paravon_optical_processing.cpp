// The optical adapter's processing commands: scanning the document on the device, processing the
// client's images, portraits and the lexical analysis, custom processing and its parameters,
// cancelling, single shots and ejecting. The library keeps owning the result lists they fetch.
#include <cstring>
#include <string>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "common/container/fields/field_types.h"
#include "common/container/rcl_holder.h"
#include "common/container/records.h"

namespace {

constexpr int64_t kScanListClear = 7;
constexpr int64_t kScanListAddTo = 8;
constexpr int64_t kScanListDefault = 22;
constexpr int64_t kProcess = 25;
constexpr int64_t kProcessImagesList = 36;
constexpr int64_t kProcessCancel = 74;
constexpr int64_t kMakeSingleShot = 77;
constexpr int64_t kPortraitGraphicalAnalyze = 86;
constexpr int64_t kReadingComplete = 100;
constexpr int64_t kSetProcessParametersJson = 114;
constexpr int64_t kAddExternalContainers = 121;
constexpr int64_t kGetImageResultsList = 0x2000000F;
constexpr int64_t kGetResultsList = 0x20000010;
constexpr int64_t kCustomProcess = 0x2000001A;
constexpr int64_t kNotConnected = 26;
constexpr int32_t kPortraitField = 201;

// The library reads the list but never changes it; its interface takes a plain pointer.
void* listOf(const common::container::RclHolder& holder) {
    const TResultContainerList& list = holder;
    return const_cast<TResultContainerList*>(&list);
}

}  // namespace

void ParavonOptical::FetchResultLists(const std::function<void(int64_t)>& imagesAnswered) {
    // Lists asked for before a processing that starts meanwhile are not kept: it replaces them.
    const uint64_t generation = ResultsGeneration();
    TResultContainerPointersList* images = nullptr;
    const int64_t answer = Execute(kGetImageResultsList, int64_t{0}, &images);
    KeepList(generation, &ParavonOptical::imageResults_, images);
    if (imagesAnswered) {
        imagesAnswered(answer);
    }
    if (images == nullptr) {
        LOG(WARNING) << "[ZAVO_Command_Get_ImageResultsList] returned NULL";
    }
    TResultContainerPointersList* results = nullptr;
    Execute(kGetResultsList, int64_t{0}, &results);
    KeepList(generation, &ParavonOptical::results_, results);
    if (results == nullptr) {
        LOG(WARNING) << "[ZAVO_Command_Get_ResultsList] returned NULL";
    }
}

long ParavonOptical::GetImages() {
    ClearScanResults();
    UpdateOperationMode();
    {
        // Not sole: the scan's callbacks read its results on the library's thread while the command
        // runs.
        const LibraryCall call(*this);
        ForgetResults(Drop::NewProcessing);
        const int64_t scanned = Execute(kProcess, static_cast<int64_t>(operationMode_), int64_t{0});
        LOG(INFO) << "ZAVO_Command_Process: " << scanned;
        FetchResultLists(
            [](int64_t answer) { LOG(INFO) << "ZAVO_Command_Get_ImageResultsList: " << answer; });
    }
    // Outside the scan's call: the status may run the lexical analysis, which wants the results alone.
    const char color = Get_StatusOptical() == TriBool_True ? 2 : 1;
    LED(color, 0, 0, 1);
    return 0;
}

void ParavonOptical::DoProcessImages(const common::container::RclHolder& holder) {
    const LibraryCall call(*this);
    ForgetResults(Drop::NewProcessing);
    const int64_t processed = Execute(kProcessImagesList, listOf(holder),
                                      reinterpret_cast<void*>(static_cast<uintptr_t>(operationMode_)));
    Execute(kScanListClear, int64_t{0}, int64_t{0});
    Execute(kScanListAddTo, int64_t{6}, int64_t{0});
    FetchResultLists();
    if (processed != 0) {
        LOG(ERROR) << "[ZAVO_Command_ProcessImagesList] returned " << processed;
    }
    Execute(kScanListDefault, int64_t{0}, int64_t{0});
}

long ParavonOptical::CustomProcess(const std::string& params, std::string& answer) {
    // The answer stays the library's.
    const LibraryCall call(*this);
    const char* text = nullptr;
    const int64_t result =
        Execute(kCustomProcess, const_cast<char*>(params.c_str()), &text, kLibraryNotLoaded);
    answer = text != nullptr ? std::string(text) : std::string();
    return static_cast<long>(result);
}

void ParavonOptical::AppendPortrait(const TRawImageContainer& image, eInputFaceType type) {
    TDocGraphicField field{};
    field.FieldType = kPortraitField;
    std::strncpy(field.FieldName, "Portrait", sizeof field.FieldName - 1);
    field.image = image;
    TDocGraphicsInfo graphics{1, &field};
    TResultContainer container{};
    container.result_type = common::field::getContTypeFromPortraitType(type);
    container.buf_length = 8;
    container.buffer = &graphics;
    common::container::RclHolder holder;
    holder.addCopy(container);
    Execute(kAddExternalContainers, listOf(holder), nullptr);
}

long ParavonOptical::portraitGraphicalAnalyze(const std::string& json) {
    // A text that cannot be read leaves the holder empty, and the library gets an empty list.
    common::container::RclHolder holder;
    holder.fromJson(json);
    return static_cast<long>(Execute(kPortraitGraphicalAnalyze, listOf(holder), nullptr, kLibraryNotLoaded));
}

long ParavonOptical::DoComparePortraits() {
    return static_cast<long>(Execute(kPortraitGraphicalAnalyze, int64_t{0}, int64_t{0}, kLibraryNotLoaded));
}

long ParavonOptical::setProcessParameters(const std::string& json) {
    return static_cast<long>(
        Execute(kSetProcessParametersJson, const_cast<char*>(json.c_str()), nullptr, kLibraryNotLoaded));
}

void ParavonOptical::CancelOpticalOperation() {
    if (connected()) {
        Execute(kProcessCancel, int64_t{0}, int64_t{0});
    }
}

long ParavonOptical::GetSnapshot(long light, long mode) {
    if (!connected()) {
        return kNotConnected;
    }
    return static_cast<long>(Execute(kMakeSingleShot, int64_t{light}, int64_t{mode}, kNotConnected));
}

void ParavonOptical::EjectDocument() {
    Execute(kReadingComplete, int64_t{0}, int64_t{0});
}

// The adapters' members that the service core calls, recorded. Initialize reads the library path
// from the configuration like the real adapters and succeeds when that file can be read; getters
// answer what the test set.
#include "fake_adapters.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_rfid.h"
#include "common/container/bitmap_info.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_text.h"

namespace paravon_test {
namespace {

// One lock covers the call list, both answer maps and the hook. It is not recursive, so no
// function may call record() or answer() while holding it; record() drops it before running the
// hook for the same reason.
std::mutex callsMutex;
// Guarded by callsMutex.
std::vector<std::string>& calls() {
    // A function-local static is built at first use, so a call recorded during the start-up of
    // another source file still finds a live list. The caller must hold callsMutex for as long as
    // it uses the reference.
    static std::vector<std::string> list;
    return list;
}
// Keyed by the exact text of the recorded call, arguments included. Every number is kept as long
// long and cast to the member's own return type in answer(). Guarded by callsMutex.
std::map<std::string, long long>& numberAnswers() {
    static std::map<std::string, long long> answers;
    return answers;
}
// Separate from numberAnswers, so one key can hold a text and a number at once; CustomProcess
// relies on that. Guarded by callsMutex.
std::map<std::string, std::string>& textAnswers() {
    static std::map<std::string, std::string> answers;
    return answers;
}

// Guarded by callsMutex.
std::function<void(const std::string&)>& hook() {
    static std::function<void(const std::string&)> function;
    return function;
}

// Appends the call under the lock, then runs a copy of the hook on the calling thread after the
// lock is released. A hook may therefore call adapterCalls() or setAnswer() without deadlock, and
// a hook that blocks holds up the adapter call that triggered it.
void record(const std::string& call) {
    std::function<void(const std::string&)> run;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls().push_back(call);
        // The stream is opened for appending and closed again for each call, so a line has left
        // the process's buffers before the hook runs. Writing under the lock keeps the trace in
        // the same order as the list.
        if (const char* trace = std::getenv("PARAVON_FAKE_TRACE")) {
            std::ofstream(trace, std::ios::app) << call << '\n';
        }
        // Copied rather than referenced: setAdapterCallHook may replace the hook on another thread
        // while this call is still running the old one.
        run = hook();
    }
    if (run) {
        run(call);
    }
}

// Records a Save*Images call and queues the file it stands for.
std::atomic<std::size_t> savedFileCopies{1};

// The recording optical adapter made last, while it lives: its file writer is the dispatcher's.
std::mutex latestOpticalMutex;
// Not owned. Guarded by latestOpticalMutex, and null while no adapter is registered.
ParavonOptical* latestOptical = nullptr;

// Queues the files first and records last, so whoever sees the call, through the hook or the list,
// knows that its writes have already been handed to fileIo. The recorded line is also the content
// of each file.
void recordSave(ParavonFileIo& fileIo, const char* call, const char* file, const std::string& folder,
                eZAVO_OutputFormat format) {
    const std::string line = std::string(call) + "(" + folder + ", " + std::to_string(format) + ")";
    // at() throws for a format that has no extension, before anything is queued or recorded.
    const std::string& extension = RepresentationExtensions.at(format);
    fileIo.WriteBufferAsync(folder + "/" + file + extension, line);
    // Starts at 1 because the plain name is already queued. With three copies and the file "raw"
    // the names are raw, raw_1 and raw_2, each with the extension; a count of 0 or 1 gives just
    // the first.
    for (std::size_t copy = 1; copy < savedFileCopies; ++copy) {
        fileIo.WriteBufferAsync(folder + "/" + file + "_" + std::to_string(copy) + extension, line);
    }
    record(line);
}

// The chip's text data: one text field holding kChipTexts.
[[maybe_unused]] TResultContainer& chipTextsResult() {
    // The four statics form a chain: the field points into this string, the info at the field, the
    // container at the info. Static storage keeps these pointers valid after the return, and all
    // callers share the one writable container.
    static std::string texts = kChipTexts;
    // The braces zero the whole record first, so the members not set here read as zero. Buf_Length
    // counts the characters without the terminating null.
    static TDocVisualExtendedField field = [] {
        TDocVisualExtendedField text{};
        text.Buf_Length = static_cast<int32_t>(texts.size());
        text.Buf_Text = texts.data();
        return text;
    }();
    // One field in the array, which matches the check in OCRAnalize that nFields is above zero
    // before it reads element 0.
    static TDocVisualExtendedInfo info{1, &field};
    static TResultContainer result{RFID_ResultType_RFID_TextData, 0, sizeof info, &info, 0, nullptr, 0, 0};
    return result;
}

// What the real adapters' start-up amounts to for the service: a configured path to a library
// that can be loaded.
bool loadLibrary(const char* key, const char* missingLine) {
    // Fails in two ways: a key missing from the configuration logs missingLine, while a file that
    // cannot be read returns false without a log line. The configuration must be initialised
    // before an adapter's Initialize gets here.
    std::string path;
    if (!ParavonConfig::get().GetString(key, path)) {
        LOG(ERROR) << missingLine;
        return false;
    }
    // Only read permission is asked for and the content is not looked at, so a small text file
    // passes as a library. An empty path fails.
    return ::access(path.c_str(), R_OK) == 0;
}

// Records the getter's call and gives its answer.
template <class T>
T answer(const std::string& member) {
    // Must come before the lock, since record() takes callsMutex itself. As the hook runs inside
    // record(), it can also set the answer that this very call then returns.
    record(member);
    std::lock_guard<std::mutex> lock(callsMutex);
    // Decided at compile time, because the numeric branch's cast from long long would not compile
    // for std::string.
    if constexpr (std::is_same_v<T, std::string>) {
        const auto found = textAnswers().find(member);
        // An answer never set and one set to an empty text look the same to the caller.
        return found != textAnswers().end() ? found->second : std::string();
    } else {
        const auto found = numberAnswers().find(member);
        // Without a set answer the result is the type's zero value. The cast follows the usual
        // conversions: a bool is true for a nonzero number, and -1 read as uint32_t becomes
        // 4294967295.
        return found != numberAnswers().end() ? static_cast<T>(found->second) : T{};
    }
}

// The text answer set for `member`, without recording a call (asked only by the recording RFID
// adapter, which a program that links the real one leaves out).
[[maybe_unused]] std::string storedText(const std::string& member) {
    // Skips record(), so neither the call list nor the hook notices. The getters with an output
    // parameter use it to fetch the second half of their answer.
    std::lock_guard<std::mutex> lock(callsMutex);
    const auto found = textAnswers().find(member);
    return found != textAnswers().end() ? found->second : std::string();
}

// The number answer set for `member`, without recording a call (asked only by the recording RFID
// adapter, which a program that links the real one leaves out).
[[maybe_unused]] long long storedNumber(const std::string& member) {
    // Gives 0 when nothing was set, which IsNewTaskArrived turns into false.
    std::lock_guard<std::mutex> lock(callsMutex);
    const auto found = numberAnswers().find(member);
    return found != numberAnswers().end() ? found->second : 0;
}

// Chosen over the int overload by the parameter type named in the setter macro, so a flag is
// recorded as "(true)" and not as "(1)".
std::string argument(bool value) {
    return value ? "(true)" : "(false)";
}

std::string argument(int value) {
    return "(" + std::to_string(value) + ")";
}

}  // namespace

// The key must equal the recorded call to the character, with a comma and a space between
// arguments, as in "ParavonOptical::GetSnapshot(6, 0)". Setting it again replaces the value, which
// then stays for repeated calls until clearAnswers().
void setAnswer(const std::string& member, long long value) {
    std::lock_guard<std::mutex> lock(callsMutex);
    numberAnswers()[member] = value;
}

// Also sets the image bytes, and the "<call> output" texts that are looked up without being
// recorded.
void setTextAnswer(const std::string& member, const std::string& value) {
    std::lock_guard<std::mutex> lock(callsMutex);
    textAnswers()[member] = value;
}

// Empties both maps, but leaves the recorded calls, the hook and the number of saved copies as
// they are.
void clearAnswers() {
    std::lock_guard<std::mutex> lock(callsMutex);
    numberAnswers().clear();
    textAnswers().clear();
}

// Returns a copy taken under the lock, so a test can walk through it while other threads go on
// recording.
std::vector<std::string> adapterCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls();
}

// Drops only the recorded calls; the answers and the hook stay in force.
void clearAdapterCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls().clear();
}

// Holds until it is set again, as neither clear function resets it.
void setSavedFileCopies(std::size_t copies) {
    savedFileCopies = copies;
}

// Gives null when no recording optical adapter is registered. The shared pointer keeps the writer
// alive after the adapter has gone. Holding the lock makes the adapter's destructor wait in its
// body, so fileIo_ still exists while it is copied.
std::shared_ptr<ParavonFileIo> resultFileWriter() {
    std::lock_guard<std::mutex> lock(latestOpticalMutex);
    return latestOptical != nullptr ? latestOptical->fileIo_ : nullptr;
}

// An empty function switches the hook off. A call already under way on another thread may still be
// running its copy of the old hook after this returns, so what that hook captured has to live long
// enough.
void setAdapterCallHook(std::function<void(const std::string& call)> function) {
    std::lock_guard<std::mutex> lock(callsMutex);
    hook() = std::move(function);
}

// The recording RFID adapter records its release; the real one is not started this way. A build
// without the RFID adapter has none to release.
#if !defined(PARAVON_FAKE_WITHOUT_RFID) || defined(PARAVON_WITHOUT_RFID_ADAPTER)
bool StartWithoutRfid(Paravon& paravon, const std::string& folder) {
    // Writes a readable optical library file and a configuration whose RFID path names a file that
    // is not created here, then starts the dispatcher. The folder must exist and goes into the
    // JSON unescaped, so it may contain no quotes or backslashes.
    const std::string library = folder + "/optical-library";
    const std::string config = folder + "/paravon-without-rfid.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Initialize looks for it; the same holds for the configuration below and Init.
    std::ofstream(library) << "stand-in";
    std::ofstream(config) << R"({"LibOrlith40": ")" << library << R"(", "DoRFID": true, "LibRFID": ")"
                          << folder << R"(/missing-rfid-library"})";
    // Init has to come first, because the adapters read their library paths from ParavonConfig
    // during Initialize.
    if (!ParavonConfig::get().Init(config) || !paravon.Initialize()) {
        return false;
    }
    // A build without the RFID adapter has no destructor call to look for, so a successful start
    // is the whole result.
    if constexpr (!kWithRfidAdapter) {
        return true;
    }
    // The destructor's entry in the call list is the evidence that the adapter whose library could
    // not be read was let go.
    const auto recorded = adapterCalls();
    return std::find(recorded.begin(), recorded.end(), "ParavonRFID::~ParavonRFID") != recorded.end();
}
#endif

}  // namespace paravon_test

using paravon_test::answer;
using paravon_test::argument;
using paravon_test::record;
using paravon_test::recordSave;
using paravon_test::storedText;

// Recording comes before latestOpticalMutex is taken, so a hook on this call may use
// resultFileWriter(); at that moment it still gets the previously registered adapter's writer, if
// there is one.
ParavonOptical::ParavonOptical(Paravon*) {
    record("ParavonOptical::ParavonOptical");
    std::lock_guard<std::mutex> lock(paravon_test::latestOpticalMutex);
    paravon_test::latestOptical = this;
}

ParavonOptical::~ParavonOptical() {
    record("ParavonOptical::~ParavonOptical");
    std::lock_guard<std::mutex> lock(paravon_test::latestOpticalMutex);
    // A newer adapter may have been made before this one goes, and its registration must survive.
    // If the newer one goes first the pointer becomes null; the older adapter is not registered
    // again.
    if (paravon_test::latestOptical == this) {
        paravon_test::latestOptical = nullptr;
    }
}

// The result depends only on the "LibOrlith40" path in the configuration, not on answers the test
// set.
bool ParavonOptical::Initialize() {
    record("ParavonOptical::Initialize");
    return paravon_test::loadLibrary("LibOrlith40", "[CRITICAL] Optical SDK path is not set");
}

// A test program that links the real RFID adapter builds this file with PARAVON_FAKE_WITHOUT_RFID.
#ifndef PARAVON_FAKE_WITHOUT_RFID
ParavonRFID::ParavonRFID(Paravon*) {
    record("ParavonRFID::ParavonRFID");
}

// StartWithoutRfid searches the call list for exactly this text, so the two strings must stay the
// same.
ParavonRFID::~ParavonRFID() {
    record("ParavonRFID::~ParavonRFID");
}

// Returns false when "LibRFID" is missing from the configuration or names an unreadable file,
// which is the case StartWithoutRfid sets up.
bool ParavonRFID::Initialize() {
    record("ParavonRFID::Initialize");
    return paravon_test::loadLibrary("LibRFID", "[CRITICAL] RFID SDK path is not set");
}
#endif

// Settings accessors bound into the property tables.
#define PARAVON_FAKE_SETTER(Class, Name, Type)       \
    void Class::Name(Type value) {                   \
        record(#Class "::" #Name + argument(value)); \
    }
// Type is both the return type and the choice of map: std::string looks in the text answers,
// anything else in the numbers. Get_PagesCount, for example, is answered by
// setAnswer("ParavonOptical::Get_PagesCount", 2), with no parentheses in the key.
#define PARAVON_FAKE_GETTER(Class, Name, Type)  \
    Type Class::Name() {                        \
        return answer<Type>(#Class "::" #Name); \
    }

// Each line expands to a member definition, so its type must match the class declaration or the
// build fails. The type also picks the argument() overload: Set_SmartUV(true) is recorded as
// "ParavonOptical::Set_SmartUV(true)", Set_VideoMode(2) as "ParavonOptical::Set_VideoMode(2)".
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoReceiveImages, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoReceiveAllScannedImages, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoGraphics, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoLocateDocument, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoDocumentType, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoMRZOCR, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoVisualOCR, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoBARCODE, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoMRZTestQuality, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoNoColorCompensation, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoNoDistortionCompensation, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoOCRAnalize, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoExtMRZTestQuality, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoReaderLogging, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_GlareCompensation, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_MultiPageProcessingMode, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_SmartUV, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_RotateResultImages, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_QuickMRZProcessing, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_QuickBoardingPassProcessing, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_UseVideoDetection, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DetectAnyDocFormat, bool)
PARAVON_FAKE_SETTER(ParavonOptical, Set_ParamLowLight, int)
PARAVON_FAKE_SETTER(ParavonOptical, Set_VideoMode, int)
PARAVON_FAKE_SETTER(ParavonOptical, Set_DoAuthenticity, int)
PARAVON_FAKE_SETTER(ParavonOptical, Set_ActiveDeviceIdx, int)
#ifndef PARAVON_FAKE_WITHOUT_RFID
PARAVON_FAKE_SETTER(ParavonRFID, SetTrustPkd, bool)
#endif

PARAVON_FAKE_GETTER(ParavonOptical, GetVideoMode, int)
PARAVON_FAKE_GETTER(ParavonOptical, Get_ParamLowLight, int)
PARAVON_FAKE_GETTER(ParavonOptical, Get_CalibrationNeeded, bool)
PARAVON_FAKE_GETTER(ParavonOptical, Get_BatteryCount, int)
PARAVON_FAKE_GETTER(ParavonOptical, Get_BatteryStatus, int)
PARAVON_FAKE_GETTER(ParavonOptical, Get_AvailableDevicesCount, int)
PARAVON_FAKE_GETTER(ParavonOptical, Get_PagesCount, int)
PARAVON_FAKE_GETTER(ParavonOptical, Get_DeviceAvailableLights, long)
PARAVON_FAKE_GETTER(ParavonOptical, Get_DatabaseVersion, std::string)
PARAVON_FAKE_GETTER(ParavonOptical, Get_OrlithVersion, std::string)
PARAVON_FAKE_GETTER(ParavonOptical, Get_RFIDMRZ, std::string)
PARAVON_FAKE_GETTER(ParavonOptical, Get_StatusMRZ, TriBool)
PARAVON_FAKE_GETTER(ParavonOptical, Get_StatusSecurity, TriBool)
PARAVON_FAKE_GETTER(ParavonOptical, Get_StatusTextComparison, TriBool)
PARAVON_FAKE_GETTER(ParavonOptical, Get_StatusOptical, TriBool)
PARAVON_FAKE_GETTER(ParavonOptical, Get_IsDocumentRecognized, TriBool)
#ifndef PARAVON_FAKE_WITHOUT_RFID
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDBAC, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDPACE, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDCA, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDTA, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDAA, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDRI, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFIDPA, TriBool)
PARAVON_FAKE_GETTER(ParavonRFID, Get_StatusRFID, TriBool)

long ParavonRFID::SetManualDetectionMode(bool on) {
    // Always answers 1; unlike the getters, it cannot be given another answer by the test.
    record("ParavonRFID::SetManualDetectionMode" + argument(on));
    return 1;
}
#endif

void ParavonOptical::ClearResults() {
    // Recorded before resultsMutex_ is taken, so a hook here may ask for ResultsGeneration()
    // without deadlock and still sees the old number.
    record("ParavonOptical::ClearResults");
    std::lock_guard<std::mutex> lock(resultsMutex_);
    // The generation is the only result state this adapter keeps. Raising it is what makes
    // ResultsDroppedSince report a drop for a number read earlier.
    ++resultsGeneration_;
}

uint64_t ParavonOptical::ResultsGeneration() const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return resultsGeneration_;
}

// Only "ClearResults" drops the recording adapter's results.
const char* ParavonOptical::ResultsDroppedSince(uint64_t generation) const {
    // Null means that nothing was dropped since that generation. Otherwise the text, whose
    // quotation marks are part of it, is a literal that needs no freeing. ResultsGeneration()
    // locks resultsMutex_ itself, so the caller must not hold it.
    return ResultsGeneration() == generation ? nullptr : "\"ClearResults\"";
}

void ParavonOptical::StopCallbacks() {
    record("ParavonOptical::StopCallbacks");
}

void ParavonOptical::SaveRawImages(const std::string& folder, eZAVO_OutputFormat format) {
    // fileIo_ is dereferenced without a check, so the adapter must have its writer before a save
    // is asked for.
    recordSave(*fileIo_, "ParavonOptical::SaveRawImages", "raw", folder, format);
}

void ParavonOptical::SaveGraphicsImages(const std::string& folder, eZAVO_OutputFormat format) {
    recordSave(*fileIo_, "ParavonOptical::SaveGraphicsImages", "graphics", folder, format);
}

// Expects the TDocVisualExtendedInfo itself, that is the container's buffer and not the container
// around it. The second argument is ignored and does not show in the recorded call.
void ParavonOptical::OCRAnalize(void* rfidTextData, std::optional<uint64_t>) {
    const auto* info = static_cast<const TDocVisualExtendedInfo*>(rfidTextData);
    // A null pointer, an info without fields and a field without text are all recorded as "none".
    // Only the first field counts.
    const bool texts = info != nullptr && info->nFields > 0 && info->pArrayFields[0].Buf_Text != nullptr;
    // The text is read up to its terminating null, without regard to Buf_Length, so the field must
    // point at a terminated string, as the one in chipTextsResult does.
    record(std::string("ParavonOptical::OCRAnalize(") + (texts ? info->pArrayFields[0].Buf_Text : "none") +
           ")");
}

#ifndef PARAVON_FAKE_WITHOUT_RFID
void ParavonRFID::ClearScanResults() {
    record("ParavonRFID::ClearScanResults");
}

void ParavonRFID::SaveRfidImages(const std::string& folder, eZAVO_OutputFormat format) {
    recordSave(*fileIo_, "ParavonRFID::SaveRfidImages", "rfid", folder, format);
}

// Only the text data type yields a container; for other types the answer is null. The other two
// arguments are just recorded. The container is static and shared, so the caller must not free it.
TResultContainer* ParavonRFID::CheckRFIDResult(long type, long output, long param) {
    record("ParavonRFID::CheckRFIDResult(" + std::to_string(type) + ", " + std::to_string(output) + ", " +
           std::to_string(param) + ")");
    return type == RFID_ResultType_RFID_TextData ? &paravon_test::chipTextsResult() : nullptr;
}

// The device name is part of the key, so an empty name is answered under "ParavonRFID::Connect()".
// Without a set answer the code is 0.
long ParavonRFID::Connect(std::string deviceName) {
    return answer<long>("ParavonRFID::Connect(" + deviceName + ")");
}

uint32_t ParavonRFID::Disconnect() {
    return answer<uint32_t>("ParavonRFID::Disconnect");
}
#endif

long ParavonOptical::Connect(const std::string& deviceName) {
    return answer<long>("ParavonOptical::Connect(" + deviceName + ")");
}

long ParavonOptical::Disconnect() {
    return answer<long>("ParavonOptical::Disconnect");
}

// The result queries answer what the test set for the call with its arguments, as
// "ParavonOptical::GetTextFieldByType(5)"; image bytes are set as text answers.
namespace {

// Builds the argument part of a key: {5, 0} becomes "(5, 0)" and an empty list "()". A change in
// the spacing here would stop the keys in tests from matching.
std::string arguments(std::initializer_list<long> values) {
    std::string text = "(";
    for (const long value : values) {
        // The text is longer than the opening parenthesis only once a value has been written, so
        // the first value gets no comma.
        if (text.size() > 1) {
            text += ", ";
        }
        text += std::to_string(value);
    }
    return text + ")";
}

// Copies by length and not up to a null, so bytes of zero inside the text answer survive. An unset
// answer gives an empty vector.
std::vector<unsigned char> bytesAnswer(const std::string& member) {
    const std::string text = answer<std::string>(member);
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

std::string ParavonOptical::GetMRZLines() {
    return answer<std::string>("ParavonOptical::GetMRZLines");
}

std::string ParavonOptical::GetTextFieldByType(long type) {
    return answer<std::string>("ParavonOptical::GetTextFieldByType" + arguments({type}));
}

std::string ParavonOptical::GetTextFieldByTypeAndLCID(long type, long lcid) {
    return answer<std::string>("ParavonOptical::GetTextFieldByTypeAndLCID" + arguments({type, lcid}));
}

// The flag is written as 1 or 0 here, not as true or false: type 5, source 0, original and lcid
// 1033 give "(5, 0, 1, 1033)".
std::string ParavonOptical::GetTextFieldByTypeAndSource(long type, long source, bool sourceOriginal,
                                                        long lcid) {
    return answer<std::string>("ParavonOptical::GetTextFieldByTypeAndSource" +
                               arguments({type, source, sourceOriginal ? 1L : 0L, lcid}));
}

long ParavonOptical::GetImages() {
    return answer<long>("ParavonOptical::GetImages");
}

uint32_t ParavonOptical::IsReaderResultTypeAvailable(long type) {
    return answer<uint32_t>("ParavonOptical::IsReaderResultTypeAvailable" + arguments({type}));
}

// The file name enters the key in single quotes with the value it has on entry, so an empty one
// shows as ''. The reference is only read; the adapter hands no name back.
uint64_t ParavonOptical::CheckReaderResult(long type, long index, long output, std::string& file) {
    return answer<uint64_t>("ParavonOptical::CheckReaderResult(" + std::to_string(type) + ", " +
                            std::to_string(index) + ", " + std::to_string(output) + ", '" + file + "')");
}

uint64_t ParavonOptical::CheckReaderResultFromList(long container, long output, std::string& file) {
    return answer<uint64_t>("ParavonOptical::CheckReaderResultFromList(" + std::to_string(container) + ", " +
                            std::to_string(output) + ", '" + file + "')");
}

uint32_t ParavonOptical::CheckReaderImageLight(long index) {
    return answer<uint32_t>("ParavonOptical::CheckReaderImageLight" + arguments({index}));
}

uint32_t ParavonOptical::CheckReaderImagePageIndex(long index) {
    return answer<uint32_t>("ParavonOptical::CheckReaderImagePageIndex" + arguments({index}));
}

std::string ParavonOptical::CheckReaderResultInternal(long type, long index, long output) {
    return answer<std::string>("ParavonOptical::CheckReaderResultInternal" +
                               arguments({type, index, output}));
}

std::vector<unsigned char> ParavonOptical::GetReaderBitmapImage(long index) {
    return bytesAnswer("ParavonOptical::GetReaderBitmapImage" + arguments({index}));
}

std::vector<unsigned char> ParavonOptical::GetReaderBitmapImageByLightIndex(long light) {
    return bytesAnswer("ParavonOptical::GetReaderBitmapImageByLightIndex" + arguments({light}));
}

std::vector<unsigned char> ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex(long light,
                                                                                        long page) {
    return bytesAnswer("ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex" +
                       arguments({light, page}));
}

std::vector<unsigned char> ParavonOptical::GetReaderFileImage(long index) {
    return bytesAnswer("ParavonOptical::GetReaderFileImage" + arguments({index}));
}

std::vector<unsigned char> ParavonOptical::GetReaderFileImageByLightIndex(long light) {
    return bytesAnswer("ParavonOptical::GetReaderFileImageByLightIndex" + arguments({light}));
}

std::vector<unsigned char> ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex(long light, long page) {
    return bytesAnswer("ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex" +
                       arguments({light, page}));
}

std::vector<unsigned char> ParavonOptical::GetReaderGraphicsBitmapByFieldType(long type) {
    return bytesAnswer("ParavonOptical::GetReaderGraphicsBitmapByFieldType" + arguments({type}));
}

std::vector<unsigned char> ParavonOptical::GetReaderGraphicsFileImageByFieldType(long type) {
    return bytesAnswer("ParavonOptical::GetReaderGraphicsFileImageByFieldType" + arguments({type}));
}

std::vector<unsigned char> ParavonOptical::GetGraphicFieldByTypeAndSource(long type, long source) {
    return bytesAnswer("ParavonOptical::GetGraphicFieldByTypeAndSource" + arguments({type, source}));
}

uint32_t ParavonOptical::GetBarcodeModuleCount() {
    return answer<uint32_t>("ParavonOptical::GetBarcodeModuleCount");
}

std::vector<unsigned char> ParavonOptical::GetBarcodeModuleDataByIdx(long index) {
    return bytesAnswer("ParavonOptical::GetBarcodeModuleDataByIdx" + arguments({index}));
}

// The reader forms hand over what the recorded answers of the copying forms hold.
namespace {

// An empty answer is passed as a null pointer with size 0, since data() of an empty vector need
// not be null. The callers pass temporary vectors, so the pointer is good only until read returns.
void handAnswer(const std::vector<unsigned char>& bytes, const ParavonOptical::ByteReader& read) {
    read(bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

}  // namespace

// Goes through the copying overload, so both forms record the same call and share one answer, set
// under the one key.
void ParavonOptical::GetReaderBitmapImage(long index, const ByteReader& read) {
    handAnswer(GetReaderBitmapImage(index), read);
}

void ParavonOptical::GetReaderBitmapImageByLightIndex(long light, const ByteReader& read) {
    handAnswer(GetReaderBitmapImageByLightIndex(light), read);
}

void ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex(long light, long page,
                                                                  const ByteReader& read) {
    handAnswer(GetReaderBitmapImageByLightIndexAndPageIndex(light, page), read);
}

void ParavonOptical::GetReaderFileImage(long index, const ByteReader& read) {
    handAnswer(GetReaderFileImage(index), read);
}

void ParavonOptical::GetReaderFileImageByLightIndex(long light, const ByteReader& read) {
    handAnswer(GetReaderFileImageByLightIndex(light), read);
}

void ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex(long light, long page,
                                                                const ByteReader& read) {
    handAnswer(GetReaderFileImageByLightIndexAndPageIndex(light, page), read);
}

void ParavonOptical::GetReaderGraphicsFileImageByFieldType(long type, const ByteReader& read) {
    handAnswer(GetReaderGraphicsFileImageByFieldType(type), read);
}

void ParavonOptical::GetGraphicFieldByTypeAndSource(long type, long source, const ByteReader& read) {
    handAnswer(GetGraphicFieldByTypeAndSource(type, source), read);
}

void ParavonOptical::GetBarcodeModuleDataByIdx(long index, const ByteReader& read) {
    handAnswer(GetBarcodeModuleDataByIdx(index), read);
}

#ifndef PARAVON_FAKE_WITHOUT_RFID
long ParavonRFID::ProcessByScenario() {
    return answer<long>("ParavonRFID::ProcessByScenario");
}

// Asked after a refused reading; not recorded as a call.
bool ParavonRFID::IsNewTaskArrived() {
    // Reads the stored number directly, so asking neither adds to the call list nor runs the hook.
    return paravon_test::storedNumber("ParavonRFID::IsNewTaskArrived") != 0;
}

std::string ParavonRFID::CheckRFIDResultInternal(unsigned type, eOutputFormat format) {
    return answer<std::string>("ParavonRFID::CheckRFIDResultInternal(" + std::to_string(type) + ", " +
                               std::to_string(static_cast<int>(format)) + ")");
}
#endif

#ifndef PARAVON_FAKE_WITHOUT_RFID
// The chip-side operations of the RFID commands: each records its arguments (data and names as
// given, texts in quotes) and answers what the test set; the image and data getters also hand out
// the text answer set for "<call> output", which is not recorded as a call.
uint32_t ParavonRFID::SetRFIDTCCParams(const std::string& json) {
    // The JSON is matched as text, in single quotes: a difference in spacing or member order makes
    // another key, and the code is then 0.
    return answer<uint32_t>("ParavonRFID::SetRFIDTCCParams('" + json + "')");
}

uint32_t ParavonRFID::RFIDCancelReading() {
    return answer<uint32_t>("ParavonRFID::RFIDCancelReading");
}

uint32_t ParavonRFID::PKDClearPAStore() {
    return answer<uint32_t>("ParavonRFID::PKDClearPAStore");
}

uint32_t ParavonRFID::PKDClearTAStore() {
    return answer<uint32_t>("ParavonRFID::PKDClearTAStore");
}

uint32_t ParavonRFID::PKDRefreshPAStore() {
    return answer<uint32_t>("ParavonRFID::PKDRefreshPAStore");
}

uint32_t ParavonRFID::PKDRefreshTAStore() {
    return answer<uint32_t>("ParavonRFID::PKDRefreshTAStore");
}

uint32_t ParavonRFID::RefreshPACertStore() {
    return answer<uint32_t>("ParavonRFID::RefreshPACertStore");
}

uint32_t ParavonRFID::GetRFIDGraphicsByFieldType(eGraphicFieldType type, imaging::eQI_ImageFormats format,
                                                 unsigned quality, std::string& base64) {
    const std::string call =
        "ParavonRFID::GetRFIDGraphicsByFieldType" +
        arguments({static_cast<long>(type), static_cast<long>(format), static_cast<long>(quality)});
    // Asked before the output text is looked up, so a hook that runs on this call can still set
    // that text.
    const auto code = answer<uint32_t>(call);
    // Overwrites the caller's string whatever the code is, and leaves it empty when no output was
    // set.
    base64 = storedText(call + " output");
    return code;
}

// The key holds both texts in quotes, the type as a number and the flag as a word, for example
// "ParavonRFID::PKDAddResource('QUJD', 'a', 1, true)".
uint32_t ParavonRFID::PKDAddResource(const std::string& data, const std::string& name,
                                     eRFID_PKD_ResourceType type, bool autoRefresh) {
    return answer<uint32_t>("ParavonRFID::PKDAddResource('" + data + "', '" + name + "', " +
                            std::to_string(static_cast<uint32_t>(type)) + ", " +
                            (autoRefresh ? "true" : "false") + ")");
}

uint32_t ParavonRFID::AppendRFIDData(const std::string& data, eRFID_DataFile_Type type) {
    return answer<uint32_t>("ParavonRFID::AppendRFIDData('" + data + "', " +
                            std::to_string(static_cast<uint32_t>(type)) + ")");
}

// Needs two answers: for type 1 the code is set with setAnswer under
// "ParavonRFID::GetRFIDDGRawData(1)", the data with setTextAnswer under the same key followed by "
// output".
int ParavonRFID::GetRFIDDGRawData(eRFID_DataFile_Type type, std::string& base64) {
    const std::string call =
        "ParavonRFID::GetRFIDDGRawData(" + std::to_string(static_cast<uint32_t>(type)) + ")";
    const int code = answer<int>(call);
    base64 = storedText(call + " output");
    return code;
}
#endif

// The device and processing commands. Codes, states and texts are the answers the test set; the LED
// record's four bytes come from the answer "ParavonOptical::GetLED record", lowest byte first.
namespace {

// Gives width, height and bit depth, as "40x30x24", with " no pixels" added when only the header
// is there. The header is checked first because the sizes come from it. A negative height, as
// top-down bitmaps have, keeps its sign.
std::string describeImage(const TRawImageContainer& image) {
    if (image.bmi == nullptr) {
        return "no header";
    }
    const auto& header = image.bmi->bmiHeader;
    return std::to_string(header.biWidth) + "x" + std::to_string(header.biHeight) + "x" +
           std::to_string(header.biBitCount) + (image.bits != nullptr ? "" : " no pixels");
}

}  // namespace

long ParavonOptical::GetActiveLights() {
    return answer<long>("ParavonOptical::GetActiveLights");
}

// The mask is recorded and not kept: GetActiveLights goes on answering what the test set.
void ParavonOptical::SetActiveLights(long mask) {
    record("ParavonOptical::SetActiveLights" + arguments({mask}));
}

void ParavonOptical::CancelOpticalOperation() {
    record("ParavonOptical::CancelOpticalOperation");
}

long ParavonOptical::GetSnapshot(long light, long mode) {
    return answer<long>("ParavonOptical::GetSnapshot" + arguments({light, mode}));
}

std::string ParavonOptical::Get_AvailableDevices(long index) {
    return answer<std::string>("ParavonOptical::Get_AvailableDevices" + arguments({index}));
}

std::string ParavonOptical::Get_AvailableGraphicFormats(long index) {
    return answer<std::string>("ParavonOptical::Get_AvailableGraphicFormats" + arguments({index}));
}

// Takes two answers and so records two calls, first "ParavonOptical::BatteryStatusByIdx(0) state"
// and then the same without " state". The state is filled in whatever the code is.
long ParavonOptical::BatteryStatusByIdx(int index, int& state) {
    const std::string call = "ParavonOptical::BatteryStatusByIdx" + arguments({index});
    state = answer<int>(call + " state");
    return answer<long>(call);
}

void ParavonOptical::PlaySound(unsigned n) {
    record("ParavonOptical::PlaySound(" + std::to_string(n) + ")");
}

// The record's answer does not depend on the index, while the returned code does. Both lookups go
// through answer(), so one GetLED leaves two entries in the call list.
long ParavonOptical::GetLED(int index, TIndicationLED& led) {
    const auto bytes = answer<uint32_t>("ParavonOptical::GetLED record");
    for (int i = 0; i < 4; ++i) {
        // Shifts by 0, 8, 16 and 24 bits and keeps the low byte each time: an answer of 0x04030201
        // fills the bytes with 1, 2, 3, 4.
        led.bytes[i] = static_cast<uint8_t>(bytes >> (8 * i));
    }
    return answer<long>("ParavonOptical::GetLED" + arguments({index}));
}

void ParavonOptical::EjectDocument() {
    record("ParavonOptical::EjectDocument");
}

// The same key is looked up once among the texts and once among the numbers, so text and code are
// set separately and the call is recorded twice.
long ParavonOptical::CustomProcess(const std::string& params, std::string& answerText) {
    const std::string call = "ParavonOptical::CustomProcess(" + params + ")";
    answerText = answer<std::string>(call);
    return answer<long>(call);
}

// Recorded as "ParavonOptical::DoProcessImages(<count>: [light=6 page=0 40x30x24], ...)".
void ParavonOptical::DoProcessImages(const common::container::RclHolder& holder) {
    // A view of the holder's own list, not a copy, so it is valid only while the holder lives. An
    // empty list is recorded as "(0:)".
    const TResultContainerList& list = holder;
    std::string text = "ParavonOptical::DoProcessImages(" + std::to_string(list.Count) + ":";
    for (uint32_t i = 0; i < list.Count; ++i) {
        // A non-null buffer is read as a raw image whatever result_type says, so the caller may
        // pass only image containers here. A null buffer shows as "no image".
        const TResultContainer& container = list.List[i];
        text += " [type=" + std::to_string(container.result_type) +
                " light=" + std::to_string(container.light) + " page=" + std::to_string(container.page_idx) +
                " " +
                (container.buffer != nullptr
                     ? describeImage(*static_cast<const TRawImageContainer*>(container.buffer))
                     : "no image") +
                "]";
    }
    record(text + ")");
}

// Only the size and the face type are recorded; two portraits of equal size with different pixels
// give the same entry.
void ParavonOptical::AppendPortrait(const TRawImageContainer& image, eInputFaceType type) {
    record("ParavonOptical::AppendPortrait(" + describeImage(image) + ", " +
           std::to_string(static_cast<int32_t>(type)) + ")");
}

// The JSON stands in the key without quotes, unlike in SetRFIDTCCParams, so {} is answered under
// "ParavonOptical::setProcessParameters({})".
long ParavonOptical::setProcessParameters(const std::string& json) {
    return answer<long>("ParavonOptical::setProcessParameters(" + json + ")");
}

long ParavonOptical::portraitGraphicalAnalyze(const std::string& json) {
    return answer<long>("ParavonOptical::portraitGraphicalAnalyze(" + json + ")");
}

long ParavonOptical::DoComparePortraits() {
    return answer<long>("ParavonOptical::DoComparePortraits");
}

// The optical adapter: the service's bridge to the document recognition library, loaded at run
// time. The dispatcher drives the reader through it (device, lights, scanning, processing, result
// access) and binds its settings accessors into the property tables.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DeviceService/paravon_event_queue.h"
#include "DeviceService/paravon_library_use.h"
#include "DeviceService/tribool.h"
#include "common/async/jthread.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"
#include "dll_helper/dynamic_library.h"
#include "dll_helper/symbols_resolver.h"

class Paravon;
class ParavonFileIo;
// The library's four-byte indicator LED record.
struct TIndicationLED {
    uint8_t bytes[4];
};
static_assert(sizeof(TIndicationLED) == 4);
struct TQuorvexDeviceProperties;
struct TListVerifiedFields;
// The kind of portrait an image holds; 32-bit on the library's interface.
enum eInputFaceType : int32_t;

namespace common::container {
class RclHolder;
}

class ParavonOptical {
public:
    // What an operation the library must answer gives while the library is not loaded (after
    // "Disconnect", or when loading failed): never the library's success, 0. Connect gives it too
    // when the library cannot be loaded again.
    static constexpr long kLibraryNotLoaded = 54;

    // Keeps the dispatcher for its callbacks and property access; loads nothing.
    explicit ParavonOptical(Paravon* reader);
    // Disconnects the device, stops the library's callbacks, waits for those under way and unloads
    // the library, all before a member the callbacks use goes.
    ~ParavonOptical();
    // Disconnects the device and frees the library, so that no callback comes after, and waits for
    // those under way: from then on the library reaches neither this adapter nor its dispatcher.
    void StopCallbacks();
    ParavonOptical(const ParavonOptical&) = delete;
    ParavonOptical& operator=(const ParavonOptical&) = delete;

    // Loads and binds the library named by the configuration key "LibOrlith40".
    bool Initialize();
    // Loads the library from the configured path and binds its entry points.
    bool InitializeSDK();
    // Unbinds the entry points and closes the library.
    void UninitializeSDK();

    // How the adapter waits between device polls; the default sleeps the calling thread.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    void SetSleeper(Sleeper sleeper);

    // Device.
    long Connect(const std::string& deviceName);
    long Disconnect();
    long GetActiveLights();
    void SetActiveLights(long mask);
    void CancelOpticalOperation();
    long GetSnapshot(long light, long mode);
    std::string Get_AvailableDevices(long index);
    std::string Get_AvailableGraphicFormats(long index);
    long BatteryStatusByIdx(int index, int& state);
    void PlaySound(unsigned n);
    long GetLED(int index, TIndicationLED& led);
    void EjectDocument();
    long CustomProcess(const std::string& params, std::string& answer);

    // Processing.
    long GetImages();
    void DoProcessImages(const common::container::RclHolder& holder);
    void AppendPortrait(const TRawImageContainer& image, eInputFaceType type);
    long setProcessParameters(const std::string& json);
    long portraitGraphicalAnalyze(const std::string& json);
    long DoComparePortraits();
    // The lexical analysis of the results, with the chip's texts when given; only while the results
    // are still those of `generation`, when one is given.
    void OCRAnalize(void* rfidTextData, std::optional<uint64_t> generation = std::nullopt);
    void ClearResults();
    void ClearScanResults();
    void SaveRawImages(const std::string& folder, eZAVO_OutputFormat format);
    void SaveGraphicsImages(const std::string& folder, eZAVO_OutputFormat format);

    // Result queries.
    std::string GetMRZLines();
    std::string GetTextFieldByType(long type);
    std::string GetTextFieldByTypeAndLCID(long type, long lcid);
    std::string GetTextFieldByTypeAndSource(long type, long source, bool sourceOriginal, long lcid);
    uint32_t IsReaderResultTypeAvailable(long type);
    uint64_t CheckReaderResult(long type, long index, long output, std::string& file);
    uint64_t CheckReaderResultFromList(long container, long output, std::string& file);
    uint32_t CheckReaderImageLight(long index);
    uint32_t CheckReaderImagePageIndex(long index);
    std::string CheckReaderResultInternal(long type, long index, long output);
    // The text of one result, also queued as XML and JSON result files as the settings ask.
    std::string GetReaderResult(long type, long index, long output);
    std::vector<unsigned char> GetReaderBitmapImage(long index);
    std::vector<unsigned char> GetReaderBitmapImageByLightIndex(long light);
    std::vector<unsigned char> GetReaderBitmapImageByLightIndexAndPageIndex(long light, long page);
    std::vector<unsigned char> GetReaderFileImage(long index);
    std::vector<unsigned char> GetReaderFileImageByLightIndex(long light);
    std::vector<unsigned char> GetReaderFileImageByLightIndexAndPageIndex(long light, long page);
    std::vector<unsigned char> GetReaderGraphicsBitmapByFieldType(long type);
    std::vector<unsigned char> GetReaderGraphicsFileImageByFieldType(long type);
    std::vector<unsigned char> GetGraphicFieldByTypeAndSource(long type, long source);
    uint32_t GetBarcodeModuleCount();
    std::vector<unsigned char> GetBarcodeModuleDataByIdx(long index);

    // The same bytes handed to `read` where the library keeps them (a null pointer and 0 when there
    // are none), so an image reply of megabytes is written from them with no copy in between.
    // `read` runs once, before the call returns; whatever it keeps, it copies.
    using ByteReader = std::function<void(const unsigned char* data, std::size_t size)>;
    void GetReaderBitmapImage(long index, const ByteReader& read);
    void GetReaderBitmapImageByLightIndex(long light, const ByteReader& read);
    void GetReaderBitmapImageByLightIndexAndPageIndex(long light, long page, const ByteReader& read);
    void GetReaderFileImage(long index, const ByteReader& read);
    void GetReaderFileImageByLightIndex(long light, const ByteReader& read);
    void GetReaderFileImageByLightIndexAndPageIndex(long light, long page, const ByteReader& read);
    void GetReaderGraphicsFileImageByFieldType(long type, const ByteReader& read);
    void GetGraphicFieldByTypeAndSource(long type, long source, const ByteReader& read);
    void GetBarcodeModuleDataByIdx(long index, const ByteReader& read);

    // Callbacks of the library, on its own threads.
    static void ResultReceivingCallback(TResultContainer* container, uint32_t* p1, uint32_t* p2);
    static void NotifyCallback(intptr_t code, intptr_t value);

    // Settings accessors bound into the property tables.
    void Set_DoReceiveImages(bool value);
    void Set_DoReceiveAllScannedImages(bool value);
    void Set_DoGraphics(bool value);
    void Set_DoLocateDocument(bool value);
    void Set_DoDocumentType(bool value);
    void Set_DoMRZOCR(bool value);
    void Set_DoVisualOCR(bool value);
    void Set_DoBARCODE(bool value);
    void Set_DoMRZTestQuality(bool value);
    void Set_DoNoColorCompensation(bool value);
    void Set_DoNoDistortionCompensation(bool value);
    void Set_DoOCRAnalize(bool value);
    void Set_DoExtMRZTestQuality(bool value);
    void UpdateOperationMode();
    // The processing-mode word the next scan sends.
    uint64_t OperationMode() const;
    void Set_DoReaderLogging(bool value);
    void Set_GlareCompensation(bool value);
    void Set_MultiPageProcessingMode(bool value);
    void Set_SmartUV(bool value);
    void Set_RotateResultImages(bool value);
    void Set_ParamLowLight(int value);
    void Set_VideoMode(int value);
    void Set_QuickMRZProcessing(bool value);
    void Set_QuickBoardingPassProcessing(bool value);
    void Set_UseVideoDetection(bool value);
    void Set_DetectAnyDocFormat(bool value);
    void Set_DoAuthenticity(int value);
    void Set_ActiveDeviceIdx(int index);
    int GetVideoMode();
    int Get_ParamLowLight();
    bool Get_CalibrationNeeded();
    int Get_BatteryCount();
    int Get_BatteryStatus();
    int Get_AvailableDevicesCount();
    std::string Get_DatabaseVersion();
    std::string Get_OrlithVersion();
    TriBool Get_StatusMRZ();
    TriBool Get_StatusSecurity();
    TriBool Get_StatusTextComparison();
    TriBool Get_StatusOptical();
    TriBool Get_IsDocumentRecognized();
    int Get_PagesCount();
    std::string Get_RFIDMRZ();
    long Get_DeviceAvailableLights();
    void SetSdkCapabilities(long capabilities);
    void SetDeviceProperties(const TQuorvexDeviceProperties* device);
    bool GetAvailableDevices();
    static std::string GetDeviceName(const TQuorvexDeviceProperties& device);
    void GetAvailableLights();
    void AddActiveLight(long light);
    void UpdateActiveLights();
    void GetAvailableGraphicFormats();
    void LED(char a, char b, char c, char d);
    void Set_LED(TIndicationLED& led);
    bool HasDocument() const;
    // The verified-fields result of the refreshed results list, after the lexical analysis when
    // that is switched on and the list has none; null when there is none. The library's record:
    // read it only while holding a LibraryCall.
    TListVerifiedFields* GetVerifiedFieldsFromContainer();

    // Counts the times the results were dropped (a processing, "ClearResults", "Disconnect"): the
    // results of one generation stay in place until the count moves on.
    uint64_t ResultsGeneration() const;
    // What dropped the results since `generation` ("a newer processing", "\"ClearResults\"" or
    // "\"Disconnect\"", the last of them); null while they are still those of `generation`.
    const char* ResultsDroppedSince(uint64_t generation) const;

    // The result-file writer shared with the RFID adapter; set by the dispatcher right after
    // construction.
    std::shared_ptr<ParavonFileIo> fileIo_;

    // The adapter the library's callbacks serve: set by a successful Initialize, cleared when that
    // adapter goes away. Read on the library's threads.
    static std::atomic<ParavonOptical*> optical_reader_;

    // The library's entry points, null while unbound.
    using LibraryVersionFn = uint32_t (*)();
    using ResultCallbackFn = void (*)(TResultContainer*, uint32_t*, uint32_t*);
    using NotifyCallbackFn = void (*)(intptr_t, intptr_t);
    using SetCallbackFuncFn = void (*)(ResultCallbackFn, NotifyCallbackFn);
    using InitializeFn = int64_t (*)(void*, void*);
    using FreeFn = int64_t (*)();
    using ExecuteCommandFn = int64_t (*)(int64_t, void*, void*);
    using CheckResultFn = void* (*)(int64_t, int64_t, int64_t, void*);
    using CheckResultFromListFn = int64_t (*)(TResultContainer*, int64_t, void*);
    using ResultTypeAvailableFn = uint32_t (*)(int64_t);

    // The one way into the recognition library, and its rule. While a shared call exists the library
    // stays loaded, its entry points bound and the results it handed out in place; a sole call
    // (binding, unbinding, freeing the library, dropping its results) waits for the calls in flight
    // and keeps new ones out. Every operation that calls into the library or reads what it handed out
    // holds one for its whole length. The entry points are reached only through the private wrappers
    // below: a command takes a call of its own, a lookup answers nothing unless its caller holds one.
    // On the library's callback threads a call is refused rather than wait for a sole one (the
    // library may hold its own locks there, see paravon_library_use.h): a refused call, and every
    // call and wrapper under it, answers as an unloaded library would. The adapter's own leaf,
    // `resultsMutex_`, is never held across a call.
    // A call made by a step of the notifications' order counts as that order's entry into the
    // library from before it waits for the gate (see paravon::EventQueue::InLibrary).
    class LibraryCall : private paravon::EventQueue::InLibrary, public paravon::LibraryUse::Call {
    public:
        explicit LibraryCall(ParavonOptical& adapter,
                             paravon::LibraryUse::Kind kind = paravon::LibraryUse::Shared)
            : InLibrary(&adapter.libraryUse_), Call(adapter.libraryUse_, kind) {}
    };

private:
    // Tests look at the analyses handed over and shorten the wait for room among them.
    friend struct ParavonOpticalInspector;
    class CallbackTarget;

    // One walk over the fields of a library record, under `graphicsWalkMutex_`: points the record's
    // list index at a field, and puts the library's own value back when the walk ends, so that the
    // record reads the same after a walk as before.
    class ListWalk {
    public:
        explicit ListWalk(ParavonOptical& adapter) : lock_(adapter.graphicsWalkMutex_) {}
        ~ListWalk() { Restore(); }
        ListWalk(const ListWalk&) = delete;
        ListWalk& operator=(const ListWalk&) = delete;

        void Point(TResultContainer* record, int32_t field) {
            if (record != record_) {
                Restore();
                record_ = record;
                original_ = record->list_idx;
            }
            record->list_idx = field;
        }

    private:
        void Restore() {
            if (record_ != nullptr) {
                record_->list_idx = original_;
                record_ = nullptr;
            }
        }

        const std::lock_guard<std::mutex> lock_;
        TResultContainer* record_ = nullptr;
        int32_t original_ = 0;
    };

    bool connected() const;
    // The wrappers of the entry points. Each answers as an unloaded library when its entry point is
    // unbound or the call is refused: a command gives `unbound` and sends nothing. A command holds a
    // LibraryCall of its own (nested in the caller's, which keeps what it wrote out in place).
    int64_t Execute(int64_t command, void* p1, void* p2, int64_t unbound = -1);
    int64_t Execute(int64_t command, int64_t p1, void* p2, int64_t unbound = -1);
    int64_t Execute(int64_t command, int64_t p1, int64_t p2, int64_t unbound = -1);
    // The two lookups answer the library's records, which are read after the call: they answer
    // nothing (null, 0), and call nothing, unless the caller holds a LibraryCall.
    void* CheckResult(int64_t type, int64_t index, int64_t output, void* param);
    // The field type the list lookup answers.
    int64_t CheckResultFromList(TResultContainer* container, int64_t output, void* out);
    uint32_t ResultTypeAvailable(int64_t type);
    uint32_t LibraryVersion();
    // Registers the adapter's callbacks, or none.
    void SetCallbacks(bool on);
    // Initialises the library; false when `_Initialize` is unbound.
    bool InitializeLibrary();
    // Clears the callbacks and frees the library, under sole use, when it was initialised since it
    // was last freed or when `always`: no callback comes after, and its results are gone. The
    // library stays loaded. Answers what `_Free` returned, or 0.
    int64_t FreeLibrary(bool always);
    // Connect's work once the library is loaded: callbacks, initialisation, device and settings.
    long ConnectDevice();
    void Pause(std::chrono::milliseconds time);
    // The record the library answered, or null for a status word or no answer.
    static TResultContainer* AsRecord(void* answer);
    TResultContainer* CheckResultRecord(int64_t type, int64_t index, int64_t output);
    // Fetches the library's image results list and results list after processing; `imagesAnswered`
    // gets the code of the first before a missing list is logged.
    void FetchResultLists(const std::function<void(int64_t)>& imagesAnswered = {});
    // Keeps `list` as the member `kept` names, unless the results were forgotten since `generation`,
    // when the list was asked for: a processing started meanwhile may replace it.
    void KeepList(uint64_t generation, TResultContainerPointersList* ParavonOptical::*kept,
                  TResultContainerPointersList* list);
    // Keeps a record CheckReaderResult handed out, on the same terms; and whether one is kept.
    void KeepHandedOut(uint64_t generation, uint64_t record);
    bool IsHandedOut(uint64_t record) const;
    // What drops the results.
    enum class Drop { NewProcessing, ClearResults, Disconnect };
    // Forgets the lists and the handed-out records: the library is about to replace or drop them.
    // Takes the leaf only, so the library's callback may call it.
    void ForgetResults(Drop drop);
    // The results list kept from the last fetch, or null; null too unless the caller holds a
    // LibraryCall, as the list is the library's.
    TResultContainerPointersList* ResultsList() const;
    // The value from `source` of the last verified field of that type, and of that language when
    // one is given (every value of it, -1 included, is a language that must match).
    std::string VerifiedFieldValue(long type, std::optional<long> lcid, long source);
    // The lexical analysis rewrites the results list in place, so it runs under a sole call, which
    // only a thread that may wait for one asks for. Runs it with the chip's texts (or none) when the
    // results are still those of `generation` (any, when empty).
    void RunLexicalAnalysis(void* chipText, std::optional<uint64_t> generation);
    // Runs the lexical analysis when "DoOCRAnalize" is set and the results list has no verified
    // fields, on a thread that may wait for a sole call; on any other thread it does nothing.
    void AnalyseWhenMissing();
    // The verified-fields result of the results list fetched anew; the caller holds a LibraryCall.
    TListVerifiedFields* VerifiedFields();
    // The optical status's verdict of the machine-readable zone: its own status, else the
    // authenticity checks', else whether the document was recognised.
    TriBool ZoneVerdict();
    // Runs the analyses handed over by threads that may not wait for a sole call, in their order.
    void AnalysisLoop(std::stop_token stop);

    std::atomic<bool> hasDocument_{false};
    // Whether `_Initialize` ran since the library was last freed: something to free, even unconnected.
    std::atomic<bool> libraryStarted_{false};
    std::string libraryPath_;
    LibraryVersionFn _LibraryVersion = nullptr;
    SetCallbackFuncFn _SetCallbackFunc = nullptr;
    InitializeFn _Initialize = nullptr;
    FreeFn _Free = nullptr;
    ExecuteCommandFn _ExecuteCommand = nullptr;
    CheckResultFn _CheckResult = nullptr;
    CheckResultFromListFn _CheckResultFromList = nullptr;
    ResultTypeAvailableFn _ResultTypeAvailable = nullptr;
    dll_helper::DynamicLibrary library_;
    dll_helper::SymbolsResolver resolver_;
    uint64_t operationMode_ = 0;
    // The gate of LibraryCall. The dispatcher also reads and drops results, and saves result files, on
    // the RFID task thread and on the library's callback thread.
    paravon::LibraryUse libraryUse_;
    // Guards resultsGeneration_, lastDrop_, imageResults_, results_ and handedOut_: what the adapter
    // keeps of the library's results, which the library's callback forgets when a processing starts.
    // A leaf: never held across a call into the library.
    mutable std::mutex resultsMutex_;
    // Counts the times the results were forgotten: a list or record asked for before is not kept.
    uint64_t resultsGeneration_ = 0;
    Drop lastDrop_ = Drop::Disconnect;
    TResultContainerPointersList* imageResults_ = nullptr;
    TResultContainerPointersList* results_ = nullptr;
    // The records CheckReaderResult handed out since the results were last forgotten.
    std::set<uint64_t> handedOut_;
    // An analysis handed over to `analysisWorker_`: the results it is meant for, and its own copy of
    // the chip's texts.
    struct PendingAnalysis {
        uint64_t generation = 0;
        std::shared_ptr<common::container::RclHolder> chip;
    };
    // The analyses waiting for the analysis thread are bounded. One whose results were dropped since
    // (a newer analysis was handed over for newer results) would do nothing in its turn, so it is let
    // go as soon as a newer one comes, and one handed over for results older than a waiting one is
    // not queued at all: what waits is one document's, and more than a few of those means a thread
    // that hands them over faster than the library analyses. A thread that then finds the queue full
    // waits for room at most the notification time-out, as the library's threads do in the
    // notifications' order, then queues past the bound (and logs it); it does not wait at all while
    // it holds a use of the library, which the analysis' sole use waits for. None is dropped that
    // could still change what the client reads.
    static constexpr std::size_t kMaxPendingAnalyses = 8;
    static constexpr std::chrono::milliseconds kAnalysisRoomWait{10000};
    // Guards analyses_, newestAnalysis_ and analysesStopped_; a leaf, so the library's callbacks hand
    // analyses over without waiting for the analysis under way. `analysisQueued_` wakes the analysis
    // thread, `analysisRoom_` a thread waiting for room.
    std::mutex analysisMutex_;
    std::condition_variable_any analysisQueued_;
    std::condition_variable analysisRoom_;
    std::deque<PendingAnalysis> analyses_;
    // The newest results an analysis was handed over for.
    uint64_t newestAnalysis_ = 0;
    // The analysis thread is stopping: nothing waits for room any more.
    bool analysesStopped_ = false;
    // Tests shorten it.
    std::chrono::milliseconds analysisRoomWait_ = kAnalysisRoomWait;
    // Started by the first analysis handed over; stopped before the library is unloaded.
    common::async::jthread analysisWorker_;
    // One walk over a graphics result's record at a time: a walk writes the record's list index,
    // which the library reads, and the end of a processing's save, a client's graphic field and a
    // client's list lookup may reach the same record at once. Taken inside a LibraryCall, held
    // across the library's calls of the walk (none of its callbacks takes it); only the file queue's
    // leaf is taken under it.
    std::mutex graphicsWalkMutex_;
    std::map<int, std::string> deviceNames_;
    std::map<int, std::string> graphicFormats_;
    std::map<int64_t, bool> lights_;
    Paravon* reader_ = nullptr;
    Sleeper sleeper_;
};

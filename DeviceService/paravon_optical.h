// The optical adapter: the service's bridge to the document recognition library, loaded at run
// time. The dispatcher drives the reader through it (device, lights, scanning, processing, result
// access) and binds its settings accessors into the property tables.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DeviceService/tribool.h"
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
    // Disconnects the device and unloads the library.
    ~ParavonOptical();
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
    void OCRAnalize(void* rfidTextData);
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
    // that is switched on and the list has none; null when there is none.
    TListVerifiedFields* GetVerifiedFieldsFromContainer();

    // The result-file writer shared with the RFID adapter; set by the dispatcher right after
    // construction.
    std::shared_ptr<ParavonFileIo> fileIo_;

    // The adapter the library's callbacks serve: set by a successful Initialize, cleared when that
    // adapter goes away.
    static ParavonOptical* optical_reader_;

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

private:
    bool connected() const;
    // Every library command goes through here: an unbound entry point answers `unbound` and sends
    // nothing.
    int64_t Execute(int64_t command, void* p1, void* p2, int64_t unbound = -1);
    int64_t Execute(int64_t command, int64_t p1, void* p2, int64_t unbound = -1);
    int64_t Execute(int64_t command, int64_t p1, int64_t p2, int64_t unbound = -1);
    void Pause(std::chrono::milliseconds time);
    // The record the library answered, or null for a status word or no answer.
    static TResultContainer* AsRecord(void* answer);
    TResultContainer* CheckResultRecord(int64_t type, int64_t index, int64_t output);
    // Fetches the library's image results list and results list after processing.
    void FetchResultLists();
    // The value from `source` of the last verified field of that type, and of that language when
    // one is given (every value of it, -1 included, is a language that must match).
    std::string VerifiedFieldValue(long type, std::optional<long> lcid, long source);

    std::atomic<bool> hasDocument_{false};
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
    TResultContainerPointersList* imageResults_ = nullptr;
    TResultContainerPointersList* results_ = nullptr;
    std::map<int, std::string> deviceNames_;
    std::map<int, std::string> graphicFormats_;
    std::map<int64_t, bool> lights_;
    // The records CheckReaderResult handed out since the results were last dropped.
    std::set<uint64_t> handedOut_;
    Paravon* reader_ = nullptr;
    Sleeper sleeper_;
};

// The request dispatcher: owner of the two vendor-library adapters and of everything that serves
// a request. It parses each JSON request, picks the command's handler by the "command" member
// and lets the handler write the reply. Requests are served one at a time on the main thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

#include "DeviceService/ipc/ipc_push_socket.h"
#include "DeviceService/ipc/ipc_reply_socket.h"
#include "DeviceService/paravon_event_queue.h"
#include "DeviceService/paravon_log_text.h"
#include "DeviceService/paravon_property.h"
#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"

class ParavonOptical;
class ParavonRFID;

// Whether this build of the service has the RFID adapter. A build without it runs as after a failed
// RFID start: the dispatcher holds no RFID adapter and its RFID rows answer their empty values.
#ifdef PARAVON_WITHOUT_RFID_ADAPTER
inline constexpr bool kWithRfidAdapter = false;
#else
inline constexpr bool kWithRfidAdapter = true;
#endif

class Paravon {
public:
    // A command handler: reads the parsed request, fills the empty reply and returns true to have
    // it sent, false to leave the request unanswered.
    using Handler = bool (Paravon::*)(const rapidjson::Document& request, std::string& reply);

    // The side of the reader that reports a processing state.
    enum device_type : int32_t { DEVICE_OPTICAL = 0, DEVICE_RFID = 1 };
    enum processing_state : int32_t {
        STATE_IDLE = 0,
        STATE_STARTED = 1,
        STATE_FINISHED = 2,
        STATE_RFID_ERROR = 3,  // the chip reading ended with an error
    };

    // What the input holder may keep of one document's appended images: their pixels, header blocks
    // and records. A reader's largest page, an A3 page at 600 dpi, takes some 210 MB at 24 bits, a
    // passport's page at 600 dpi some 19 MB: 1 GiB holds the first under four lights, the second
    // under more lights and pages than a document has, and keeps what a client can make the
    // service hold between requests to that.
    static constexpr uint64_t kInputImagesBytes = uint64_t{1} << 30;

    // Builds the notification sender, the adapters (nothing is loaded yet), the result-file writer
    // they share and the command table. Notifications go to the given endpoint, each waiting at most
    // the given time for its acknowledgement; a library's thread waits at most as long for room among
    // the queued notifications. The input holder keeps at most `inputImagesBytes` of images.
    explicit Paravon(std::string notificationEndpoint,
                     int notificationTimeoutMs = IpcPushSocket::kReceiveTimeoutMs,
                     uint64_t inputImagesBytes = kInputImagesBytes);
    ~Paravon();
    Paravon(const Paravon&) = delete;
    Paravon& operator=(const Paravon&) = delete;

    // Brings up the optical adapter, then the RFID adapter when "DoRFID" is set; the RFID side
    // never changes the result. Without a working RFID adapter the service runs without one.
    bool Initialize();

    // The socket's handler: one request text in, its reply out.
    bool ProcessMsg(const std::string& request, std::string& reply);

    // The whole document as compact JSON text.
    static std::string JsonDocumentStringify(const rapidjson::Document& document);

    // The names a request's "command" may hold, in name order.
    std::vector<std::string_view> CommandNames() const;

    // What the socket's log lines may show of a request and of the reply to the request just
    // handled, as the log table says (paravon_log_table.h): document data by its length, secrets
    // as "***". A request that is not a JSON object is shown by its length. The parsed request is
    // kept for the ProcessMsg call that follows on the same, unchanged text, so a request of
    // megabytes is read once.
    IpcReplySocket::LogShow RequestForLog(const std::string& request, std::string& replacement);
    IpcReplySocket::LogShow ReplyForLog(const std::string& reply, std::string& replacement) const;

    // Reader settings: four tables of rows by value type (bool, TriBool, int, text), searched in
    // that order. Adapters read and write rows by name from any thread; a name in no table reads
    // as false, 0 or empty text, a write to it changes nothing, and no row is ever added.

    // The row's answer: its getter's result, else its stored value.
    template <class T>
    T GetProperty(std::string_view name) const;
    // The row's stored value, whatever its getter would answer.
    template <class T>
    T GetStoredValue(std::string_view name) const;
    // Writes the row's stored value without calling its setter; read-only rows too.
    template <class T>
    void StoreValue(std::string_view name, const std::type_identity_t<T>& value);
    // The rows of one table.
    template <class T>
    const PropertyTable<T>& Properties() const;

    // Writes the current value of the named row into `value` (allocated from `document`); false
    // when no table has the name.
    bool GetPropertyValueImpl(const std::string& name, rapidjson::Value& value,
                              rapidjson::Document& document);
    // Sets the first row of that name whose type fits the JSON value; false when none fits or the
    // row is read-only.
    bool SetPropertyValueImpl(const std::string& name, const rapidjson::Value& value);
    // Sets every persisted row, through its setter, to the configuration file's value (false, 0 or
    // empty text when absent). Runs once at start-up.
    void LoadSettings();
    // Writes the persisted rows into the configuration and saves the file; false when it could not
    // be written.
    bool SaveConfigImpl();

    // The persisted settings, in the order they are loaded and saved. Two int names stand twice.
    static const std::array<const char*, 27> _boolKeys;
    static const std::array<const char*, 14> _intKeys;
    static const std::array<const char*, 3> _stringKeys;

    // Pushes one notification text to the client and waits for its acknowledgement, or, behind a
    // pending end of processing, queues it in the notifications' order (a library's thread that finds
    // that backlog full first waits for room); the one way the adapters notify. Any thread may call it.
    void DeviceCb(const std::string& text);
    // Records the processing state of one side and acts on the pair: a start readies the results
    // folder (and from the optical side announces itself); once both sides are done the result
    // images are saved and written, the end is announced and the optical and chip results are
    // compared. Any thread may call it, also from within the end-of-processing work. The end runs on
    // the thread of the notifications' order, where it may wait for the libraries; the caller waits
    // for it when it may (see paravon_event_queue.h).
    void NotifyProcessingStateChanged(device_type device, processing_state state);
    // The states of the optical and the RFID side as they stand.
    std::pair<processing_state, processing_state> ProcessingStates() const;
    // Waits until the notifications and ends of processing queued so far are done, so that a reply
    // follows what the library reported meanwhile. Only on a thread that holds no use of a library
    // and that no end of processing waits for: the request thread between two steps of a request.
    void WaitForQueuedEvents();
    // Queues the current page, graphic-field and chip images as files of one output form (image
    // file, XML or JSON) in the results folder. Given the optical results' generation of a finished
    // processing, the optical images are left out (and the log says why) once those results were
    // dropped.
    void SaveImages(eZAVO_OutputFormat format, std::optional<uint64_t> generation = std::nullopt);

    // The command handlers, one per command of the same name.
    // Reader settings.
    bool GetPropertyValue(const rapidjson::Document& request, std::string& reply);
    bool SetPropertyValue(const rapidjson::Document& request, std::string& reply);
    bool SaveConfig(const rapidjson::Document& request, std::string& reply);
    // Result queries.
    bool GetMRZLines(const rapidjson::Document& request, std::string& reply);
    bool GetTextFieldByType(const rapidjson::Document& request, std::string& reply);
    bool GetTextFieldByTypeAndLCID(const rapidjson::Document& request, std::string& reply);
    bool GetTextFieldByTypeAndSource(const rapidjson::Document& request, std::string& reply);
    bool GetImages(const rapidjson::Document& request, std::string& reply);
    bool IsReaderResultTypeAvailable(const rapidjson::Document& request, std::string& reply);
    bool CheckReaderResult(const rapidjson::Document& request, std::string& reply);
    bool CheckReaderImageLight(const rapidjson::Document& request, std::string& reply);
    bool CheckReaderImagePageIndex(const rapidjson::Document& request, std::string& reply);
    bool ClearResults(const rapidjson::Document& request, std::string& reply);
    bool CheckReaderResultFromList(const rapidjson::Document& request, std::string& reply);
    bool CheckReaderResultXML(const rapidjson::Document& request, std::string& reply);
    bool CheckReaderResultJSON(const rapidjson::Document& request, std::string& reply);
    bool CheckRFIDResultXML(const rapidjson::Document& request, std::string& reply);
    bool CheckRFIDResultJSON(const rapidjson::Document& request, std::string& reply);
    // Image replies.
    bool GetReaderBitmapImage(const rapidjson::Document& request, std::string& reply);
    bool GetReaderBitmapImageByLightIndex(const rapidjson::Document& request, std::string& reply);
    bool GetReaderBitmapImageByLightIndexAndPageIndex(const rapidjson::Document& request, std::string& reply);
    bool GetReaderGraphicsBitmapByFieldType(const rapidjson::Document& request, std::string& reply);
    bool GetReaderGraphicsFileImageByFieldType(const rapidjson::Document& request, std::string& reply);
    bool GetGraphicFieldByTypeAndSource(const rapidjson::Document& request, std::string& reply);
    bool GetReaderFileImage(const rapidjson::Document& request, std::string& reply);
    bool GetReaderFileImageByLightIndex(const rapidjson::Document& request, std::string& reply);
    bool GetReaderFileImageByLightIndexAndPageIndex(const rapidjson::Document& request, std::string& reply);
    bool GetBarcodeModuleCount(const rapidjson::Document& request, std::string& reply);
    bool GetBarcodeModuleDataByIdx(const rapidjson::Document& request, std::string& reply);
    // Device.
    bool Connect(const rapidjson::Document& request, std::string& reply);
    bool Disconnect(const rapidjson::Document& request, std::string& reply);
    bool GetActiveLights(const rapidjson::Document& request, std::string& reply);
    bool SetActiveLights(const rapidjson::Document& request, std::string& reply);
    bool CancelOpticalOperation(const rapidjson::Document& request, std::string& reply);
    bool GetSnapshot(const rapidjson::Document& request, std::string& reply);
    bool Get_AvailableDevices(const rapidjson::Document& request, std::string& reply);
    bool Get_AvailableGraphicFormats(const rapidjson::Document& request, std::string& reply);
    bool BatteryStatusByIdx(const rapidjson::Document& request, std::string& reply);
    bool PlaySound(const rapidjson::Document& request, std::string& reply);
    bool GetLED(const rapidjson::Document& request, std::string& reply);
    bool EjectDocument(const rapidjson::Document& request, std::string& reply);
    bool CustomProcess(const rapidjson::Document& request, std::string& reply);
    // Image input and processing.
    bool AppendImage(const rapidjson::Document& request, std::string& reply);
    bool DoProcessImages(const rapidjson::Document& request, std::string& reply);
    bool AppendPortrait(const rapidjson::Document& request, std::string& reply);
    bool SetProcessParametersJson(const rapidjson::Document& request, std::string& reply);
    bool PortraitGraphicalAnalyze(const rapidjson::Document& request, std::string& reply);
    bool ComparePortraits(const rapidjson::Document& request, std::string& reply);
    // RFID.
    bool WaitAndReadRFID(const rapidjson::Document& request, std::string& reply);
    bool SetRFIDTCCParams(const rapidjson::Document& request, std::string& reply);
    bool RFIDCancelReading(const rapidjson::Document& request, std::string& reply);
    bool PKDClearPAStore(const rapidjson::Document& request, std::string& reply);
    bool PKDClearTAStore(const rapidjson::Document& request, std::string& reply);
    bool PKDRefreshPAStore(const rapidjson::Document& request, std::string& reply);
    bool PKDRefreshTAStore(const rapidjson::Document& request, std::string& reply);
    bool GetRFIDGraphicsBitmapByFieldType(const rapidjson::Document& request, std::string& reply);
    bool GetRFIDGraphicsFileImageByFieldType(const rapidjson::Document& request, std::string& reply);
    bool RefreshPACertStore(const rapidjson::Document& request, std::string& reply);
    bool PKDAddResource(const rapidjson::Document& request, std::string& reply);
    bool AppendRFIDData(const rapidjson::Document& request, std::string& reply);
    bool GetRFIDDGRawData(const rapidjson::Document& request, std::string& reply);

private:
    struct ParsedRequest;
    static std::unique_ptr<ParsedRequest> ParseRequest(const std::string& request);

    void InitializeCommands();
    void InitializeBoolProperties();
    void InitializeTriBoolProperties();
    void InitializeIntProperties();
    void InitializeStringProperties();
    template <class T>
    PropertyTable<T>& Table();
    // Whether the pair of states, once a report is stored, ends the document.
    static bool StatesEndTheDocument(processing_state optical, processing_state rfid);
    // Whether `device` reporting `state` ends the document, with the states as they stand; under
    // stateMutex_.
    bool EndsTheDocument(device_type device, processing_state state) const;
    // The end of a document's processing, reported on the thread that reported the last state: hands
    // it to the notifications' order in the turn taken when it was decided, for the optical results
    // of `generation`. A processing, "ClearResults" or "Disconnect" that drops them before the end
    // has saved them drops their files.
    void FinishProcessing(paravon::EventQueue::Place place, bool rfidFinished, uint64_t generation);
    // That end, in its turn: the result files saved and written, "OnProcessingFinished&", then the
    // comparison, each for the results of `generation` only.
    void EndProcessing(bool rfidFinished, uint64_t generation);
    // Runs the optical side's analysis of the document's texts, with the chip's texts when the
    // chip reading finished, while the optical results are still those of `generation`.
    void CompareResults(bool rfidFinished, uint64_t generation);
    // Drops the adapters' current results, as the "ClearResults" command does.
    void ClearResultsImpl();
    // Empties the input holder, so the next document starts with no pages. Main thread only.
    void ClearInputImages();
    // The shared bodies of "CheckReaderResultXML"/"CheckReaderResultJSON" (optical output form) and
    // of "CheckRFIDResultXML"/"CheckRFIDResultJSON" (the RFID library's output form).
    bool CheckReaderResultInternal(const rapidjson::Document& request, std::string& reply, long output);
    bool CheckRFIDResultInternal(const rapidjson::Document& request, std::string& reply, int format);
    // The configuration file's value of the key, or false, 0 or empty text when it is absent or of
    // another type.
    template <class T>
    static T GetSetting(const char* key);
    // The log column of the named property: how its value shows in request and reply lines.
    paravon::MemberLog PropertyLog(std::string_view name) const;
    // Lets log lines show document data (never secrets), or not; a switch either way is logged.
    void SetFullLogging(bool on);

    // The adapters notify from their own threads until they are gone: the sender, the order of what
    // the client is told and the states outlive them.
    IpcPushSocket pushSocket_;
    // Every notification, the results folder made ready at a start and the end of each processing go
    // through it, in order; its thread ends processings reported on a library's callback thread.
    paravon::EventQueue events_;
    // Guards opticalState_, rfidState_ and opticalResults_; never held while notifying or calling an
    // adapter. The turns in the notifications' order that a report's decision asks for are taken
    // under it, so that they follow the order of the decisions.
    mutable std::mutex stateMutex_;
    processing_state opticalState_ = STATE_IDLE;
    processing_state rfidState_ = STATE_IDLE;
    // The optical results' generation when the optical side last reported its end.
    uint64_t opticalResults_ = 0;
    std::unique_ptr<ParavonOptical> optical_;
    // Empty after a failed RFID start: the service then runs without RFID.
    struct RfidDeleter {
        void operator()(ParavonRFID* adapter) const;
    };
    std::unique_ptr<ParavonRFID, RfidDeleter> rfid_;
    struct Command {
        Handler handler;
        paravon::CommandLog log;
    };
    std::map<std::string, Command, std::less<>> commands_;
    // Filled by the constructor; rows are never added or removed later, so lookups need no lock.
    PropertyTable<bool> boolProperties_;
    PropertyTable<TriBool> triBoolProperties_;
    PropertyTable<int> intProperties_;
    PropertyTable<std::string> stringProperties_;
    // The images and data the client appends for processing; released first of all members. One
    // document's pages at a time: the first image appended after they were processed starts the
    // next document's list. Used by the handlers only, on the main thread, so it needs no lock.
    common::container::RclHolder holder_;
    // Whether the holder's images have been handed to the recognition library.
    bool inputImagesProcessed_ = false;
    // The bytes the holder's images take, and the most they may.
    uint64_t inputImagesBytes_ = 0;
    const uint64_t maxInputImagesBytes_;
    // Main thread only: how the reply of the request under way is logged, and the request that
    // RequestForLog parsed for the ProcessMsg call that follows.
    paravon::ReplyShow replyShow_ = paravon::ReplyShow::AsIs;
    std::unique_ptr<ParsedRequest> pendingRequest_;
    // Set by the configuration key "FullLogging" at start-up and by the setting "DoLog" while the
    // service runs: log lines show document data (never secrets). Read by the notification log
    // from the adapters' threads.
    std::atomic<bool> fullLogging_{false};
};

// The RFID adapter: the service's bridge to the chip-reading library, loaded at run time. It runs
// chip readings one after another on its own task thread, never on the request thread, keeps the
// status of each chip check and manages the certificate stores the library trusts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "DeviceService/paravon_event_queue.h"
#include "DeviceService/tribool.h"
#include "common/async/jthread.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"
#include "dll_helper/dynamic_library.h"
#include "dll_helper/symbols_resolver.h"

class Paravon;
struct TDocBinaryInfo;
class ParavonFileIo;
// Codes of the RFID library's interface, all 32-bit: its output forms, graphic field types, chip
// data files and certificate resource kinds.
enum eOutputFormat : int32_t;
enum eGraphicFieldType : int32_t;
enum eRFID_DataFile_Type : uint32_t;
enum eRFID_PKD_ResourceType : uint32_t;

namespace imaging {
enum eQI_ImageFormats : int32_t;
}

class ParavonRFID {
public:
    // Keeps the dispatcher for its callbacks and property access; loads nothing.
    explicit ParavonRFID(Paravon* reader);
    // Disconnects, stops the task thread and unloads the library.
    ~ParavonRFID();
    ParavonRFID(const ParavonRFID&) = delete;
    ParavonRFID& operator=(const ParavonRFID&) = delete;

    // Loads and binds the library named by the configuration key "LibRFID".
    bool Initialize();
    // Loads, binds and initialises the library at the path already read.
    bool InitializeSDK();

    long Connect(std::string deviceName);
    uint32_t Disconnect();
    // Queues a reading of the chip for the task thread and answers: 1, or 0x80010002 when no reading
    // can run (not connected, or the reader was lost since) or none can wait (see kMaxWaitingReadings).
    long ProcessByScenario();
    std::string CreateScenario();
    void TaskExecutionFunc();
    // Callback of the library, on its own threads.
    static void NotifyCallback(int code, void* value);
    void ClearScanResults();

    TResultContainer* CheckRFIDResult(long type, long output, long param);
    std::string CheckRFIDResultInternal(unsigned type, eOutputFormat format);
    void SaveRfidImages(const std::string& folder, eZAVO_OutputFormat format);

    uint32_t SetRFIDTCCParams(const std::string& json);
    // Ends the reading under way and drops the readings queued behind it. A reading that the library
    // has not started yet when the cancel reaches it is cancelled again until it returns, and is
    // reported as cancelled whatever it answers.
    uint32_t RFIDCancelReading();
    uint32_t PKDClearPAStore();
    uint32_t PKDClearTAStore();
    uint32_t PKDRefreshPAStore();
    uint32_t PKDRefreshTAStore();
    uint32_t RefreshPACertStore();
    uint32_t GetRFIDGraphicsByFieldType(eGraphicFieldType type, imaging::eQI_ImageFormats format,
                                        unsigned quality, std::string& base64);
    uint32_t PKDAddResource(const std::string& data, const std::string& name, eRFID_PKD_ResourceType type,
                            bool autoRefresh);
    uint32_t AppendRFIDData(const std::string& data, eRFID_DataFile_Type type);
    int GetRFIDDGRawData(eRFID_DataFile_Type type, std::string& base64);
    // The session of the last reading as the library keeps it; null when there is none. Valid while
    // the caller holds a use of the library.
    void* GetSession();
    // The session exported by the library, as standard base64: 1, 0x80010002 without a session,
    // -1 when the library refuses the export.
    int SaveSessionToB64(std::string& base64);
    // The first chip data file of `type` as standard base64: 1, else 0x80010002.
    int SaveDataGroupToB64(eRFID_DataFile_Type type, std::string& base64);

    // Settings accessors bound into the property tables.
    void SetTrustPkd(bool trust);
    long SetManualDetectionMode(bool on);
    TriBool Get_StatusRFIDBAC();
    TriBool Get_StatusRFIDPACE();
    TriBool Get_StatusRFIDCA();
    TriBool Get_StatusRFIDTA();
    TriBool Get_StatusRFIDAA();
    TriBool Get_StatusRFIDRI();
    TriBool Get_StatusRFIDPA();
    TriBool Get_StatusRFID();
    // The chip checks together: 2 when none was done, 1 when none failed, else 0.
    int OverallResult();
    bool IsChipDetected();
    // Whether a reading is queued or under way (its end reported or not yet).
    bool IsNewTaskArrived();

    // The result-file writer shared with the optical adapter; set by the dispatcher right after
    // construction.
    std::shared_ptr<ParavonFileIo> fileIo_;

    // The adapter the library's notifications reach; set before the library can call back.
    static std::atomic<ParavonRFID*> RFID_reader_;

    // The one way into the library. While a shared use exists the library stays loaded, its entry
    // points bound and the results it handed out in place; a sole use (binding, unbinding, freeing
    // the library, dropping its results) waits for the uses in flight and keeps new ones out. A
    // thread that already uses the library uses it again without waiting; it must never ask for sole
    // use while it holds a shared one.
    class LibraryCall {
    public:
        enum Use { Shared, Sole };
        explicit LibraryCall(ParavonRFID& adapter, Use use = Shared)
            : entered_(&adapter.libraryMutex_), adapter_(adapter), outer_(held()) {
            if (outer_.adapter == &adapter) {
                return;
            }
            if (use == Sole) {
                adapter.libraryMutex_.lock();
            } else {
                adapter.libraryMutex_.lock_shared();
            }
            held() = {&adapter, use};
            locked_ = true;
        }
        ~LibraryCall() {
            if (!locked_) {
                return;
            }
            const Use use = held().use;
            held() = outer_;
            if (use == Sole) {
                adapter_.libraryMutex_.unlock();
            } else {
                adapter_.libraryMutex_.unlock_shared();
            }
        }
        LibraryCall(const LibraryCall&) = delete;
        LibraryCall& operator=(const LibraryCall&) = delete;

    private:
        struct Held {
            const ParavonRFID* adapter = nullptr;
            Use use = Shared;
        };
        // What this thread holds.
        static Held& held() {
            static thread_local Held current;
            return current;
        }

        // A call made by a step of the notifications' order counts as that order's entry into the
        // library from before it waits for the lock (see paravon::EventQueue::InLibrary).
        const paravon::EventQueue::InLibrary entered_;
        ParavonRFID& adapter_;
        const Held outer_;
        bool locked_ = false;
    };

private:
    // Tests look at the fields the notifications leave behind, which nothing in the service reads.
    friend struct ParavonRFIDInspector;

    using LibraryVersionFn = uint32_t (*)();
    using NotifyFn = void (*)(int code, void* value);
    using SetCallbackFuncFn = void (*)(NotifyFn callback);
    using InitializeFn = uint32_t (*)(uint32_t reserved);
    using FreeFn = uint32_t (*)();
    using ExecuteCommandFn = uint32_t (*)(int32_t command, void* p1, void* p2);
    using CheckResultFn = intptr_t (*)(uint32_t type, uint32_t output, void* param);
    using CheckResultFromListFn = int32_t (*)(TResultContainer* container, uint32_t output,
                                              TResultContainer* out);

    // Handles one notification of the library, on the library's thread.
    void HandleNotification(int code, int64_t value);
    // Connecting's calls into the library; the code `Connect` answers.
    long ConnectReader(std::string deviceName);
    // Stops the task thread and waits for it to end: the reading under way ends first (the library
    // was freed), and the queued ones are dropped.
    void StopTaskThread();
    // One reading taken from the queue: the chip's last results dropped, the scenario run, its end
    // reported. On the task thread.
    void RunReading(const std::string& scenario);
    // No reading is accepted from now until the next connection succeeds; the queued ones are
    // dropped. Called under `taskMutex_`.
    void RefuseReadings();
    // The adapter's worker, on a thread of its own: what neither the library's callbacks nor a request
    // may wait for. It disconnects a lost reader, away from the library's threads, which must not
    // unload the library under their own feet, and it sends a cancel again, every second until the
    // reading it was sent for has returned.
    void WorkLoop(std::stop_token stop);
    // The disconnection that a "device lost" notice asked for, unless the connection it was reported
    // on has ended since (the client disconnected or connected again).
    void DisconnectLostReader(uint64_t connection);
    // Whether the reading in the library was cancelled and is to be cancelled again. Under
    // `taskMutex_`.
    bool CancelToRepeat() const;
    // Sends one cancel to the library (counted in `cancelsInFlight_` by the caller) and answers the
    // library's code, 0x80010002 without a library.
    uint32_t SendCancel();
    // Sets the seven chip-check statuses to "not done".
    void ResetStatuses();
    // Asks the library to drop the chip's results and the reading session.
    void DropChipResults();
    // A certificate-store command with the store (0 passive, 1 terminal authentication) as argument.
    uint32_t StoreCommand(int32_t command, int store);
    // The entries of the raw-data (101) or binary-data (104) record; null when there are none.
    const TDocBinaryInfo* BinaryEntries(uint32_t type);
    // The dispatcher's settings a reading scenario is written from, read once.
    struct ScenarioSettings;
    ScenarioSettings ReadScenarioSettings() const;
    // The reading scenario as compact JSON; `masked` hides the passwords and the zone text.
    std::string WriteScenario(const ScenarioSettings& settings, bool masked) const;

    std::string libraryPath_;
    LibraryVersionFn _RFID_LibraryVersion = nullptr;
    SetCallbackFuncFn _RFID_SetCallbackFunc = nullptr;
    InitializeFn _RFID_Initialize = nullptr;
    FreeFn _RFID_Free = nullptr;
    ExecuteCommandFn _RFID_ExecuteCommand = nullptr;
    CheckResultFn _RFID_CheckResult = nullptr;
    CheckResultFromListFn _RFID_CheckResultFromList = nullptr;
    dll_helper::DynamicLibrary library_;
    dll_helper::SymbolsResolver resolver_;
    std::atomic<bool> initialized_{false};
    Paravon* reader_;
    // What the notifications leave behind; written on the library's threads.
    std::atomic<bool> errorFlagA_{false};
    std::atomic<bool> errorFlagB_{false};
    // Guards `errorCodes_`: the values of the latest error notices, the oldest dropped beyond
    // `kErrorCodesKept`.
    std::mutex errorCodesMutex_;
    std::vector<int64_t> errorCodes_;
    static constexpr size_t kErrorCodesKept = 256;
    std::atomic<int64_t> deviceValues_[4] = {0, 0, 0, 0};
    std::atomic<bool> chipFlagA_{false};
    std::atomic<bool> chipFlagB_{false};
    std::atomic<bool> chipDetected_{false};
    std::atomic<bool> chipDetectedValue_{false};
    std::atomic<int32_t> lastValue7_{0};
    std::atomic<int32_t> lastStep_{0};
    std::atomic<int32_t> lastZeroStep_{0};
    std::atomic<int32_t> statusBAC_{2};
    std::atomic<int32_t> statusPACE_{2};
    std::atomic<int32_t> statusCA_{2};
    std::atomic<int32_t> statusTA_{2};
    std::atomic<int32_t> statusAA_{2};
    std::atomic<int32_t> statusZU_{2};
    std::atomic<int32_t> statusPA_{2};
    // Started by the first connection that succeeds, stopped by `Disconnect`; changed only under
    // `lifecycleMutex_`.
    std::unique_ptr<common::async::jthread> taskThread_;
    // Guards the readings, the task thread's turns and the worker's errands: `readings_`,
    // `readingRoomWait_`, `readingUnderWay_`, `cancelRequested_`, `readingInLibrary_`,
    // `cancelsInFlight_`, `dropped_`, `connected_`, `lostSinceConnect_`, `stopTask_`, `connection_` and
    // `lostConnection_`. Held only for those assignments, never across a call into a library, a
    // notification or another lock, so the request thread, the task thread and the library's callbacks
    // take it without waiting for a reading (a request that finds no room for its reading waits on
    // `readingRoom_`, the lock let go meanwhile).
    std::mutex taskMutex_;
    // Wakes the task thread: a reading queued, a stop, a cancel sent.
    std::condition_variable taskCondition_;
    // Wakes the worker: a reader lost, a cancel to repeat, the cancelled reading returned.
    std::condition_variable_any workCondition_;
    // The scenarios of the readings asked for, in their order, waiting for the task thread. A client
    // that asks for readings without end must not grow the service without end, and a reading asked
    // for while one runs was once answered only when that one ended: at most kMaxWaitingReadings
    // wait (a reading takes seconds, so they are minutes of readings, more than a client that reads
    // document after document ever has waiting). A request that finds them all taken waits, as it
    // once did, for the task thread to take the next, but at most kReadingRoomWait (the notification
    // time-out: the request thread serves every client, and none meanwhile); when none was taken by
    // then, the reading is refused with the answer of a reading that cannot run, 0x80010002, so the
    // client waits for no end of it. `readingRoom_` wakes that request whenever readings are taken
    // out (by the task thread, a cancel, a disconnection or a lost reader).
    static constexpr std::size_t kMaxWaitingReadings = 16;
    static constexpr std::chrono::milliseconds kReadingRoomWait{10000};
    std::deque<std::string> readings_;
    std::condition_variable readingRoom_;
    // Tests shorten it; read under `taskMutex_`.
    std::chrono::milliseconds readingRoomWait_ = kReadingRoomWait;
    // The task thread has taken a reading and not yet reported its end.
    bool readingUnderWay_ = false;
    // A cancel came for the reading under way, maybe before it reached the library.
    bool cancelRequested_ = false;
    // The reading under way has been handed to the library, which may not be able to end it yet.
    bool readingInLibrary_ = false;
    // Cancels being sent to the library. A reading waits for them before it enters the library, so
    // a cancel sent for one reading never ends the next.
    int cancelsInFlight_ = 0;
    // Queued readings were dropped since the last report of a reading's end: the chip side is to be
    // reported idle, so that no processing waits for them.
    bool dropped_ = false;
    // A reading can be queued: the last connection succeeded and the reader was not lost since.
    bool connected_ = false;
    bool lostSinceConnect_ = false;
    bool stopTask_ = false;
    // Counts the connections: each `Connect` and `Disconnect` begins a new one. A "device lost" notice
    // ends the one it was reported on, which `lostConnection_` names until the worker takes it.
    uint64_t connection_ = 0;
    std::optional<uint64_t> lostConnection_;
    // The second "Password" of every reading scenario: the configuration key "scenarioPassword".
    std::string scenarioPassword_;
    // The adapter's locks are taken in this order: `lifecycleMutex_`, then `libraryMutex_` (through
    // `LibraryCall`), then `chipImagesMutex_`. `taskMutex_` and `errorCodesMutex_` are leaves, the
    // only ones of these that the library's callbacks take. The task thread holds none of them while
    // the library reads the chip, so no request waits for a reading; only `Disconnect` waits for the
    // task thread, once freeing the library has ended its reading.
    //
    // Serialises loading, binding, connecting, disconnecting and the settings commands between the
    // main thread and the deferred disconnection of a lost device, which unbinds the entry points.
    // Recursive: connecting loads and sends the settings under it.
    std::recursive_mutex lifecycleMutex_;
    // Guards the library's lifetime, the seven entry points and the results it handed out; taken
    // only through `LibraryCall`, after `lifecycleMutex_` where that is held.
    std::shared_mutex libraryMutex_;
    // Makes the walk over the chip images' record, whose list index it writes, one thread's at a
    // time: two ends of processing (the task thread's and the recognition library's) may save
    // images at once. Taken under a shared use of the library; only the file writer's queue lock is
    // taken under it.
    std::mutex chipImagesMutex_;
    // Started last, stopped first.
    common::async::jthread worker_;
};

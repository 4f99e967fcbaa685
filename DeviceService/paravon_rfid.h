// The RFID adapter: the service's bridge to the chip-reading library, loaded at run time. It runs
// chip readings on its own task thread, keeps the status of each chip check and manages the
// certificate stores the library trusts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DeviceService/tribool.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

class Paravon;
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

    long Connect(std::string deviceName);
    uint32_t Disconnect();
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

    // The result-file writer shared with the optical adapter; set by the dispatcher right after
    // construction.
    std::shared_ptr<ParavonFileIo> fileIo_;
};

// Device, status and chip data records: the connected reader (result type 31), the capture
// device configuration (82), the overall status (33), a counted array of 32-bit values (77)
// and the raw data groups read from the chip (101).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/system/guid_record.h"

#pragma pack(push, 4)

// Strings are owned, may be null.
struct TQuorvexDeviceProperties {
    uint32_t DeviceType;
    uint32_t Lights;
    uint32_t SerialNumber;
    uint32_t Features;
    uint32_t DeviceCtrl;
    char* DirectShowName;
    char* SystemUID;
    char* Name;
    uint32_t AvailableVideoModes;
    uint64_t LabelSerialNumber;
    char* LabelSerialNumberStr;
    uint64_t CameraSerialNumber;
    _GUID CameraGuid;
    uint8_t Reserved[28];  // carried over by copies, never read
};

inline constexpr size_t deviceTypeBlockSize = 48;

// The one payload record with special members: it owns a 48-byte block (array new) whose
// contents are the library's business; copies get their own block.
struct TDeviceType {
    uint32_t devType;
    uint32_t cameraIndex;
    uint32_t bayerMatrix;
    uint32_t flip;
    uint32_t resultLightType;
    uint32_t devClass;
    uint32_t execLightCompensation;
    uint32_t execColorCompensation;
    uint32_t execContrastEnhancement;
    uint32_t execGrayFromColor;
    uint32_t lightOVDLevel;
    unsigned char* reservedBlock;  // deviceTypeBlockSize bytes, or null
    uint32_t devId;
    bool uvBackgroundCompensated;  // three padding bytes follow
    uint32_t execGammaCorrection;
    bool colorCalibrated;  // three padding bytes follow
    uint32_t calibrationVersion;

    TDeviceType();
    ~TDeviceType();
    TDeviceType(TDeviceType const& other);
    TDeviceType& operator=(TDeviceType const& other);
};

struct TDetailsOptical {
    int32_t overallStatus;
    int32_t mrz;
    int32_t text;
    int32_t docType;
    int32_t security;
    int32_t imageQA;
    int32_t expiry;
    int32_t pagesCount;
    int32_t vds;
};

struct TDetailsRFID {
    int32_t overallStatus;
    int32_t PA;
    int32_t AA;
    int32_t CA;
    int32_t TA;
    int32_t BAC;
    int32_t PACE;
};

// Flat.
struct TStatus {
    int32_t overallStatus;
    TDetailsOptical detailsOptical;
    int32_t optical;
    TDetailsRFID detailsRFID;
    int32_t rfid;
    int32_t portrait;
    int32_t stopList;
};

struct TDwordArray {
    uint32_t Count;
    uint32_t* List;  // owned array of Count values, may be null
};

struct TBinaryData {
    int32_t FieldType;  // the chip data group
    char FieldName[256];
    int32_t Buf_Length;
    unsigned char* Buffer;  // owned, exactly Buf_Length bytes
};

struct TDocBinaryInfo {
    int32_t nFields;
    TBinaryData* pArrayFields;  // owned array, may be null
};

#pragma pack(pop)

static_assert(sizeof(TQuorvexDeviceProperties) == 116);
static_assert(offsetof(TQuorvexDeviceProperties, LabelSerialNumber) == 48);
static_assert(offsetof(TQuorvexDeviceProperties, CameraGuid) == 72);
static_assert(offsetof(TQuorvexDeviceProperties, Reserved) == 88);
static_assert(sizeof(TDeviceType) == 72);
static_assert(offsetof(TDeviceType, reservedBlock) == 44);
static_assert(offsetof(TDeviceType, devId) == 52);
static_assert(offsetof(TDeviceType, colorCalibrated) == 64);
static_assert(sizeof(TDetailsOptical) == 36);
static_assert(sizeof(TDetailsRFID) == 28);
static_assert(sizeof(TStatus) == 84);
static_assert(sizeof(TDwordArray) == 12);
static_assert(sizeof(TBinaryData) == 272);
static_assert(offsetof(TBinaryData, Buffer) == 264);
static_assert(sizeof(TDocBinaryInfo) == 12);

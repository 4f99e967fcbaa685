// The chip records that the RFID library leaves after a reading session: the session, its
// applications, data files, access-control procedures, security objects, signer infos and
// certificates, the notification lists on every level, and the visible digital seal records.
// Only the fields this library reads are named; the rest of each record is kept as reserved bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/container/vendor_enums.h"

// The kind of a chip application (1 and 4 are the ones judged by the chip status).
enum eRFID_Application_Type : uint32_t {};
// A notification code raised while the library parsed a data group.
enum eLDS_ParsingNotificationCodes : uint32_t {};
// The access-control procedure an access-control record reports.
enum eRFID_AccessControl_ProcedureType : uint32_t {
    accessControlBAC = 1,
    accessControlPACE = 2,
    accessControlCA = 3,
    accessControlTA = 4,
    accessControlAA = 5,
};

#pragma pack(push, 4)

// One notification; the second word is the library's own.
struct TRFID_Item {
    uint32_t Code;
    uint32_t Reserved;
};

struct TRFID_Items_List {
    uint32_t nCount;
    TRFID_Item* pItems;  // nCount items, may be null
};

// A counted array of record pointers; entries may be null.
template <class T>
struct TRFID_List {
    uint32_t nCount;
    T** pArray;
};

// The records below are the leading parts the library shares with us. Its records may be longer,
// so they are only ever reached through the library's pointers, never allocated or copied here.

struct TRFID_DataFile {
    uint8_t Reserved0[20];
    eRFID_DataFile_Type Type;
    uint32_t DataLength;
    uint8_t* Data;
    uint8_t Reserved36[24];
    TRFID_Items_List* ParsingNotifications;
    uint32_t ReadingStatus;
    uint8_t Reserved72[4];
    TRFID_Items_List* Notifications;
    uint32_t PA_Status;
};

struct TRFID_Application {
    eRFID_Application_Type Type;
    uint32_t Active;  // 1 for the application the session worked in
    uint8_t Reserved8[80];
    TRFID_List<TRFID_DataFile>* Files;
};

struct TRFID_AccessControlInfo {
    eRFID_AccessControl_ProcedureType Type;
    uint32_t Status;
    uint8_t Reserved8[12];
    TRFID_Items_List* Notifications;
};

struct TRFID_Certificate {
    uint8_t Reserved0[160];
    TRFID_Items_List* Notifications;
    uint8_t Reserved168[60];
    uint32_t Status;
};

struct TRFID_SignerInfo {
    uint8_t Reserved0[192];
    uint32_t Status;
    TRFID_List<TRFID_Certificate>* Certificates;
    uint8_t Reserved204[20];
    TRFID_Items_List* Notifications;
};

struct TRFID_SecurityObject {
    uint8_t Reserved0[32];
    TRFID_List<TRFID_SignerInfo>* SignerInfos;
    TRFID_Items_List* Notifications;
};

struct TRFID_Session {
    // When not 0, a session without security objects fails passive authentication.
    uint32_t Header;
    uint8_t Reserved4[208];
    uint32_t ReprocessingWord;  // compared with 2 when chip authentication is judged again
    uint8_t Reserved216[92];
    TRFID_List<TRFID_DataFile>* RootFiles;  // data files outside the applications
    TRFID_List<TRFID_Application>* Applications;
    int32_t ActiveApplication;  // index into Applications, -1 when none is recorded
    TRFID_List<TRFID_AccessControlInfo>* AccessControls;
    TRFID_List<TRFID_SecurityObject>* SecurityObjects;
    uint32_t Status;
};

// Visible digital seal.
struct TRF_VDS {
    uint8_t Reserved0[280];
    uint32_t SignatureStatus;
    uint8_t Reserved284[12];
    TRFID_Items_List* Notifications;
    TRFID_List<TRFID_Certificate>* Certificates;
    uint8_t Reserved312[40];
};

// Visible digital seal, non-constrained.
struct TRF_VDS_NC {
    uint8_t Reserved0[236];
    uint32_t SignatureStatus;
    uint8_t Reserved240[12];
    TRFID_Items_List* Notifications;
    TRFID_List<TRFID_Certificate>* Certificates;
    uint8_t Reserved268[104];
};

#pragma pack(pop)

static_assert(sizeof(TRFID_Item) == 8);
static_assert(sizeof(TRFID_Items_List) == 12 && offsetof(TRFID_Items_List, pItems) == 4);
static_assert(sizeof(TRFID_List<TRFID_DataFile>) == 12 && offsetof(TRFID_List<TRFID_DataFile>, pArray) == 4);
static_assert(offsetof(TRFID_DataFile, Type) == 20);
static_assert(offsetof(TRFID_DataFile, DataLength) == 24);
static_assert(offsetof(TRFID_DataFile, Data) == 28);
static_assert(offsetof(TRFID_DataFile, ParsingNotifications) == 60);
static_assert(offsetof(TRFID_DataFile, ReadingStatus) == 68);
static_assert(offsetof(TRFID_DataFile, Notifications) == 76);
static_assert(offsetof(TRFID_DataFile, PA_Status) == 84);
static_assert(offsetof(TRFID_Application, Active) == 4);
static_assert(offsetof(TRFID_Application, Files) == 88);
static_assert(offsetof(TRFID_AccessControlInfo, Status) == 4);
static_assert(offsetof(TRFID_AccessControlInfo, Notifications) == 20);
static_assert(offsetof(TRFID_Certificate, Notifications) == 160);
static_assert(offsetof(TRFID_Certificate, Status) == 228);
static_assert(offsetof(TRFID_SignerInfo, Status) == 192);
static_assert(offsetof(TRFID_SignerInfo, Certificates) == 196);
static_assert(offsetof(TRFID_SignerInfo, Notifications) == 224);
static_assert(offsetof(TRFID_SecurityObject, SignerInfos) == 32);
static_assert(offsetof(TRFID_SecurityObject, Notifications) == 40);
static_assert(sizeof(TRFID_Session) == 348);
static_assert(offsetof(TRFID_Session, ReprocessingWord) == 212);
static_assert(offsetof(TRFID_Session, RootFiles) == 308);
static_assert(offsetof(TRFID_Session, Applications) == 316);
static_assert(offsetof(TRFID_Session, ActiveApplication) == 324);
static_assert(offsetof(TRFID_Session, AccessControls) == 328);
static_assert(offsetof(TRFID_Session, SecurityObjects) == 336);
static_assert(offsetof(TRFID_Session, Status) == 344);
static_assert(sizeof(TRF_VDS) == 352);
static_assert(offsetof(TRF_VDS, SignatureStatus) == 280);
static_assert(offsetof(TRF_VDS, Notifications) == 296);
static_assert(offsetof(TRF_VDS, Certificates) == 304);
static_assert(sizeof(TRF_VDS_NC) == 372);
static_assert(offsetof(TRF_VDS_NC, SignatureStatus) == 236);
static_assert(offsetof(TRF_VDS_NC, Notifications) == 252);
static_assert(offsetof(TRF_VDS_NC, Certificates) == 260);

namespace common::container::rfid {

// The entries of a list as a span (null entries included); a null list, a null array or a count
// of 0 gives an empty span.
template <class T>
std::span<T* const> entries(TRFID_List<T> const* list) {
    if (list == nullptr || list->pArray == nullptr || list->nCount == 0) {
        return {};
    }
    return {list->pArray, list->nCount};
}

inline std::span<TRFID_Item const> items(TRFID_Items_List const* list) {
    if (list == nullptr || list->pItems == nullptr || list->nCount == 0) {
        return {};
    }
    return {list->pItems, list->nCount};
}

}  // namespace common::container::rfid

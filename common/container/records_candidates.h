// Document candidate records: the candidates the library considered (result type 8), the
// chosen one (9, 72), a plain candidate array (89), the matching database documents (10) and
// the main document with its child documents (98).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/result_container.h"

#pragma pack(push, 4)

// Ties a candidate to entries of a forensic document system. Strings are owned, may be null.
struct TFDSIDList {
    char ICAOCode[4];  // zero-terminated three-letter country code
    uint32_t Count;
    uint32_t* List;  // owned array of Count identifiers, may be null
    uint32_t dType;
    uint32_t dFormat;
    bool dMRZ;  // three padding bytes follow
    char* dDescription;
    char* dYear;
    char* dCountryName;
    char* dStateCode;
    char* dStateName;
    bool isDeprecated;  // three padding bytes follow
};

struct TOneCandidate {
    char* DocumentName;  // owned string, may be null
    int32_t ID;
    double P;  // probability
    uint16_t Rotated180;
    uint16_t RotationAngle;
    uint32_t NecessaryLights;
    TRawImageContainer* preview;  // owned (plain new), may be null
    uint32_t RFID_Presence;
    uint32_t CheckAuthenticity;
    uint16_t UVExp;
    uint16_t OVIExp;
    uint32_t AuthenticityNecessaryLights;
    TFDSIDList* FDSIDList;  // owned (plain new), may be null
};

struct TCandidatesListContainer {
    uint32_t RecResult;
    uint32_t Count;
    TOneCandidate* Candidates;  // owned array, may be null
};

// Flat; owns nothing.
struct TOCRDocInfo {
    char DocName[256];
    uint32_t DocID;
    char DocTxtID[256];
    uint32_t DocFormat;
    uint32_t NecessaryLights;
    uint32_t nFields;
    uint32_t RFID_Presence;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t reserved3;
};

struct TListDocsInfo {
    uint32_t Count;
    TOCRDocInfo* ArrayOfDocs;  // owned array
};

struct TChildDocInfo {
    uint32_t ID;
    uint32_t Processed;  // non-zero once the child document was processed
};

struct TDocumentInfo {
    uint32_t ID;
    uint32_t ChildCount;
    TChildDocInfo* ChildDocumentsList;  // owned array, may be null
};

#pragma pack(pop)

static_assert(sizeof(TFDSIDList) == 72);
static_assert(offsetof(TFDSIDList, dDescription) == 28);
static_assert(offsetof(TFDSIDList, isDeprecated) == 68);
static_assert(sizeof(TOneCandidate) == 60);  // result type 89 steps through arrays by it
static_assert(offsetof(TOneCandidate, P) == 12);
static_assert(offsetof(TOneCandidate, preview) == 28);
static_assert(offsetof(TOneCandidate, FDSIDList) == 52);
static_assert(sizeof(TCandidatesListContainer) == 16);
static_assert(sizeof(TOCRDocInfo) == 544);
static_assert(sizeof(TListDocsInfo) == 12);
static_assert(sizeof(TChildDocInfo) == 8);
static_assert(sizeof(TDocumentInfo) == 16);

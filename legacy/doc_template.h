// The older library's description of a document template: the document with its text-field
// templates, the reusable sub-field record, a field class with a binding layer, and the keyword
// table of field-processing options. The records are the recognition library's own, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/container/geometry.h"
#include "common/container/records_checks.h"
#include "common/container/records_document.h"
#include "common/container/vendor_enums.h"
#include "legacy/alphabet.h"

class CVisualField : public TVisualField {
public:
    CVisualField();

    int setType(int type);
    int getType() const;
    int setLightType(int light);
    int getLightType() const;
    int setRegion(tagRECT& rect);
    tagRECT getRegion() const;
    int setRelRegion(tagRECTF& rect);
    int getVocCount() const;
    TVocList* getVocList();
    int getVocID(int i) const;
    TProcParams* getProcParams();
    TPhotoParams* getPhotoParams() const;
    int setName(const char* text, int length);
    bool isPerforation() const;
    bool isSameRect(tagRECT rect) const;
    CAlphabet* alphabets();

    bool operator==(const CVisualField& other) const;
};
static_assert(sizeof(CVisualField) == sizeof(TVisualField));

class CDocInfo : public TDocInfo {
public:
    CDocInfo();
    ~CDocInfo();
    CDocInfo(const CDocInfo&) = delete;
    CDocInfo& operator=(const CDocInfo&) = delete;

    int reset();
    int setCaption(const char* text, int length);
    int setTextID(const char* text, int length);
    int setId(int id);
    int setFormat(int format);
    int setType(int type);
    int setUVExp(int uvExp);
    int setChipPage(int chipPage);
    int setAuthenticity(int authenticity);

    int count() const;
    const char* caption() const;
    int id() const;
    CVisualField* get(int i);
    CVisualField* find(eVisualFieldType type);
    int getPos(eVisualFieldType type);
    CVisualField* find(eVisualFieldType type, unsigned int docID);
    CVisualField* getByRect(tagRECT& rect);
    int resize(int n);

    bool operator==(const CDocInfo& other) const;

    int updateDPI(int dpi);
    int reverseH(int height);
    int addShift(TBindingResultsList& list);
};
static_assert(sizeof(CDocInfo) == sizeof(TDocInfo));

// The sub-field description record: a named, reusable piece of a field mask with its variants.
struct TVisualSubField {
    int16_t fieldType;
    uint16_t lcid;
    char name[256];
    int32_t reserved0;
    int32_t minLen;
    int32_t maxLen;
    char mask[256];
    int32_t variantCount;
    char (*variants)[256];  // owned array of variantCount texts, null when there are none
    CAlphabet alphabets[4];
    TVocList vocList;
    int32_t reserved1;
};
static_assert(sizeof(TVisualSubField) == 1656);
static_assert(offsetof(TVisualSubField, variants) == 536);
static_assert(offsetof(TVisualSubField, alphabets) == 544);
static_assert(offsetof(TVisualSubField, vocList) == 1584);
static_assert(offsetof(TVisualSubField, reserved1) == 1652);

class CVisualSubField : public TVisualSubField {
public:
    CVisualSubField();
    ~CVisualSubField();
    CVisualSubField(const CVisualSubField& other);
    CVisualSubField& operator=(const CVisualSubField& other);

    void zeroize();
    void free();
    void reset();
    int set(const CVisualSubField& other);
    int variantPos(const char* text) const;
    int minLen() const { return TVisualSubField::minLen; }
    int maxLen() const { return TVisualSubField::maxLen; }
};
static_assert(sizeof(CVisualSubField) == 1656);

// Polymorphic on purpose: its one virtual operation is the only slot of its dispatch table.
class CVisualFieldEx {
public:
    CVisualFieldEx() = default;
    virtual void setLayer(int layer);

private:
    int32_t m_layer = 0;
};

enum eProcessOptions : int32_t {
    PO_NONE = 0,
    PO_COLOR_BACKGROUND_REMOVE = 9,
    PO_FRV = 10,
    PO_LCT = 11,
    PO_BCNUMBER = 12,
    PO_BCDATE = 13,
    PO_BCNAME = 14,
    PO_HARD = 15,
    PO_BC = 17,
    PO_ROTATETXT = 18,
    PO_PARSE_MASK = 19,
    PO_DONT_EXCLUDE = 20,
    PO_LEX = 21,
    PO_LEX_ALL = 22,
    PO_RETURN_ON_MATCH_ST = 23,
    PO_REVERSE_MASK = 24,
    PO_REMOVE_LAST_NONLETTER = 25,
    PO_SPLIT_DNN = 26,
};

namespace processoption {

int convertProcessOption(const std::string& keyword);
void addProcessOptionValueToMask(const std::vector<unsigned char>& value, std::vector<unsigned char>& mask);

}  // namespace processoption

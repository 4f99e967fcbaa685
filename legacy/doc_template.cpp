// Document template records and their operations. Records are copied, compared and zeroed as
// plain memory; the document's fields stay one contiguous array the recognition library can take.
#include "legacy/doc_template.h"

#include <cmath>
#include <cstring>
#include <map>
#include <new>

namespace {

// Implements document templates: a document record owning one array of field records, plus
// sub-fields that own their text variants. Constructors zero the plain record, which makes owned
// pointers null so that later releases and replacements work. Lookups scan the array in order and
// return pointers into it, valid until resize() or reset(). Pixel geometry is derived by
// updateDPI() from the relative regions and then changed in place by reverseH() and addShift(), so
// the DPI step has to come first. Separate helpers turn option keywords into codes and put option
// text into masks.
constexpr int kTextBytes = 256;

bool sameText(const char* a, const char* b, std::size_t capacity) {
    // Bytes after a terminator are ignored, so leftovers behind a shorter text do not matter;
    // `capacity` bounds the read when no terminator is present.
    return std::strncmp(a, b, capacity) == 0;
}

// strncpy of at most `count` bytes into a 256-byte field whose last byte stays its terminator.
void copyBounded(char* field, const char* text, int count) {
    // One byte is reserved for the terminator: a count of 300 becomes 255, and byte 255 is set to
    // 0.
    if (count > kTextBytes - 1) {
        count = kTextBytes - 1;
    }
    // A negative count would turn into a huge size in the cast below.
    if (count < 0) {
        count = 0;
    }
    std::strncpy(field, text, static_cast<std::size_t>(count));
    field[kTextBytes - 1] = '\0';
}

bool sameFont(const CFieldFont& a, const CFieldFont& b) {
    return a.m_Type == b.m_Type && a.m_HeightRel == b.m_HeightRel && a.m_HeightAbs == b.m_HeightAbs &&
           a.m_Incline == b.m_Incline && a.m_LCID == b.m_LCID && a.m_LongSpace == b.m_LongSpace &&
           a.m_VarHeight == b.m_VarHeight && a.m_emptyFieldToResult == b.m_emptyFieldToResult &&
           a.m_Reserv1 == b.m_Reserv1 && a.m_Reserv2 == b.m_Reserv2;
}

bool sameParams(const TProcParams& a, const TProcParams& b) {
    return a.TypeResultColor == b.TypeResultColor && a.Median_Execute == b.Median_Execute &&
           a.Blur_Level == b.Blur_Level && a.Sharpness_Level == b.Sharpness_Level &&
           a.brightness == b.brightness && a.contrast == b.contrast && a.Orientation == b.Orientation &&
           a.Positive == b.Positive && a.mirror == b.mirror && a.Layer == b.Layer &&
           a.FontHeight == b.FontHeight && a.RemoveLines == b.RemoveLines &&
           a.AutoSwitchIRtoWHITE == b.AutoSwitchIRtoWHITE && a.IRtoWHITEThreshold == b.IRtoWHITEThreshold;
}

}  // namespace

// ---- CVisualField ----

CVisualField::CVisualField() {
    std::memset(static_cast<TVisualField*>(this), 0, sizeof(TVisualField));
}

int CVisualField::setType(int type) {
    m_type = static_cast<uint32_t>(type);
    return 0;
}

int CVisualField::getType() const {
    return static_cast<int>(m_type);
}

int CVisualField::setLightType(int light) {
    m_lightType = static_cast<uint32_t>(light);
    return 0;
}

int CVisualField::getLightType() const {
    return static_cast<int>(m_lightType);
}

int CVisualField::setRegion(tagRECT& rect) {
    m_Region = rect;
    return 0;
}

tagRECT CVisualField::getRegion() const {
    return m_Region;
}

int CVisualField::setRelRegion(tagRECTF& rect) {
    m_RelRegion = rect;
    return 0;
}

int CVisualField::getVocCount() const {
    return m_VocList.m_VocCount;
}

TVocList* CVisualField::getVocList() {
    return &m_VocList;
}

int CVisualField::getVocID(int i) const {
    // The bound is the size of the id array, not the vocabulary count, so an index from the count
    // up to 15 gives whatever that slot holds.
    return (i >= 0 && i < 16) ? m_VocList.m_VocIDList[i] : 0;
}

TProcParams* CVisualField::getProcParams() {
    return &m_ProcParams;
}

TPhotoParams* CVisualField::getPhotoParams() const {
    return m_ParamsFieldPhoto;
}

int CVisualField::setName(const char* text, int length) {
    if (length == 0 || text == nullptr) {
        std::memset(m_pName, 0, sizeof m_pName);
        return 0;
    }
    // One byte more than the length takes in the terminator when `length` is the text's own: "AB"
    // with 2 copies three bytes, so nothing of a longer old name shows.
    copyBounded(m_pName, text, length + 1);
    return 0;
}

bool CVisualField::isPerforation() const {
    return m_Font.m_Type != 0;
}

bool CVisualField::isSameRect(tagRECT rect) const {
    return m_Region.left == rect.left && m_Region.top == rect.top && m_Region.right == rect.right &&
           m_Region.bottom == rect.bottom;
}

CAlphabet* CVisualField::alphabets() {
    return static_cast<CAlphabet*>(&m_Alphabet[0]);
}

// Compares member by member and stops at the first difference. The relative region and the photo
// parameters take no part, so fields that differ only there are equal.
bool CVisualField::operator==(const CVisualField& other) const {
    if (m_type != other.m_type || !sameText(m_pName, other.m_pName, sizeof m_pName) ||
        m_lightType != other.m_lightType) {
        return false;
    }
    if (m_Region.left != other.m_Region.left || m_Region.bottom != other.m_Region.bottom ||
        m_Region.right != other.m_Region.right || m_Region.top != other.m_Region.top) {
        return false;
    }
    if (InComparison != other.InComparison || postProcessing != other.postProcessing ||
        status != other.status || docID != other.docID) {
        return false;
    }
    if (!sameText(m_Mask, other.m_Mask, sizeof m_Mask)) {
        return false;
    }
    if (m_VocList.m_VocCount != other.m_VocList.m_VocCount) {
        return false;
    }
    // The counts are equal here, so one bound serves both lists. It is held to 0 ... 16 to stay
    // inside the id arrays: a count of 20 compares 16 ids, -1 compares none.
    int const vocabularies =
        m_VocList.m_VocCount < 0 ? 0 : (m_VocList.m_VocCount > 16 ? 16 : m_VocList.m_VocCount);
    for (int i = 0; i < vocabularies; ++i) {
        if (m_VocList.m_VocIDList[i] != other.m_VocList.m_VocIDList[i]) {
            return false;
        }
    }
    if (!sameFont(m_Font, other.m_Font)) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        if (m_Alphabet[k].apName != other.m_Alphabet[k].apName) {
            return false;
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (!sameText(m_Alphabet[k].apValues, other.m_Alphabet[k].apValues, sizeof m_Alphabet[k].apValues)) {
            return false;
        }
    }
    return sameParams(m_ProcParams, other.m_ProcParams);
}

// ---- CDocInfo ----

CDocInfo::CDocInfo() {
    // This also nulls m_pFields, which resize() and reset() pass to delete[].
    std::memset(static_cast<TDocInfo*>(this), 0, sizeof(TDocInfo));
}

CDocInfo::~CDocInfo() {
    reset();
}

// Clears the two texts and releases the fields; the document id, format, type and the other
// settings keep their values.
int CDocInfo::reset() {
    std::memset(m_pDocName, 0, sizeof m_pDocName);
    std::memset(m_DocTxtID, 0, sizeof m_DocTxtID);
    m_nFields = 0;
    delete[] m_pFields;
    m_pFields = nullptr;
    return 0;
}

int CDocInfo::setCaption(const char* text, int length) {
    if (length == 0 || text == nullptr) {
        std::memset(m_pDocName, 0, sizeof m_pDocName);
        return 0;
    }
    copyBounded(m_pDocName, text, length);
    return 0;
}

int CDocInfo::setTextID(const char* text, int length) {
    if (length == 0 || text == nullptr) {
        std::memset(m_DocTxtID, 0, sizeof m_DocTxtID);
        return 0;
    }
    copyBounded(m_DocTxtID, text, length);
    return 0;
}

int CDocInfo::setId(int id) {
    m_DocID = id;
    return 0;
}

int CDocInfo::setFormat(int format) {
    m_DocFormat = format;
    return 0;
}

int CDocInfo::setType(int type) {
    m_DocType = type;
    return 0;
}

int CDocInfo::setUVExp(int uvExp) {
    m_UVExp = uvExp;
    return 0;
}

int CDocInfo::setChipPage(int chipPage) {
    m_RFID_Presence = chipPage;
    return 0;
}

int CDocInfo::setAuthenticity(int authenticity) {
    m_CheckAuthenticity = authenticity;
    return 0;
}

int CDocInfo::count() const {
    return m_nFields;
}

const char* CDocInfo::caption() const {
    return m_pDocName;
}

int CDocInfo::id() const {
    return m_DocID;
}

CVisualField* CDocInfo::get(int i) {
    if (i < 0 || i >= m_nFields || m_pFields == nullptr) {
        return nullptr;
    }
    // The array holds plain TVisualField records, so the cast works only while CVisualField adds
    // no data of its own; otherwise the methods would read past the record.
    return static_cast<CVisualField*>(&m_pFields[i]);
}

int CDocInfo::getPos(eVisualFieldType type) {
    for (int i = 0; m_pFields != nullptr && i < m_nFields; ++i) {
        if (m_pFields[i].m_type == static_cast<uint32_t>(type)) {
            return i;
        }
    }
    return -1;
}

CVisualField* CDocInfo::find(eVisualFieldType type) {
    // A missing type gives position -1, which get() turns into null.
    return get(getPos(type));
}

CVisualField* CDocInfo::find(eVisualFieldType type, unsigned int docID) {
    for (int i = 0; m_pFields != nullptr && i < m_nFields; ++i) {
        if (m_pFields[i].m_type == static_cast<uint32_t>(type) &&
            static_cast<unsigned int>(m_pFields[i].docID) == docID) {
            return get(i);
        }
    }
    return nullptr;
}

CVisualField* CDocInfo::getByRect(tagRECT& rect) {
    for (int i = 0; m_pFields != nullptr && i < m_nFields; ++i) {
        if (get(i)->isSameRect(rect)) {
            return get(i);
        }
    }
    return nullptr;
}

// The old fields are dropped, not carried over: going from 5 to 6 leaves six zeroed records, to be
// filled again by the caller.
int CDocInfo::resize(int n) {
    // Allocated as the plain records, zero-filled, so the array is released the way the result
    // container releases a document's fields.
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    // Allocated before the old array is deleted, so a failed allocation leaves the document
    // unchanged.
    TVisualField* fields = new TVisualField[static_cast<std::size_t>(n)]();
    delete[] m_pFields;
    m_pFields = fields;
    m_nFields = n;
    return 0;
}

bool CDocInfo::operator==(const CDocInfo& other) const {
    if (!sameText(m_pDocName, other.m_pDocName, sizeof m_pDocName) ||
        !sameText(m_DocTxtID, other.m_DocTxtID, sizeof m_DocTxtID)) {
        return false;
    }
    if (m_DocID != other.m_DocID || m_DocFormat != other.m_DocFormat || m_DocType != other.m_DocType ||
        m_NeccessaryLights != other.m_NeccessaryLights || m_RFID_Presence != other.m_RFID_Presence ||
        m_CheckAuthenticity != other.m_CheckAuthenticity || m_UVExp != other.m_UVExp ||
        m_AuthLights != other.m_AuthLights || m_Reserved2 != other.m_Reserved2 ||
        m_nFields != other.m_nFields) {
        return false;
    }
    for (int i = 0; i < m_nFields; ++i) {
        // A positive count with no array on one side: equal only when both arrays are missing.
        if (m_pFields == nullptr || other.m_pFields == nullptr) {
            return m_pFields == other.m_pFields;
        }
        if (!(*static_cast<const CVisualField*>(&m_pFields[i]) ==
              *static_cast<const CVisualField*>(&other.m_pFields[i]))) {
            return false;
        }
    }
    return true;
}

int CDocInfo::updateDPI(int dpi) {
    float const scale = static_cast<float>(dpi);
    for (int i = 0; m_pFields != nullptr && i < m_nFields; ++i) {
        TVisualField& f = m_pFields[i];
        // The cast drops the fraction: 1.25 at 150 dpi gives 187.5 and is stored as 187. Each call
        // starts from the relative region again, so rounding does not build up, but earlier shifts
        // and flips are lost.
        f.m_Region.left = static_cast<int32_t>(f.m_RelRegion.left * scale);
        f.m_Region.top = static_cast<int32_t>(f.m_RelRegion.top * scale);
        f.m_Region.right = static_cast<int32_t>(f.m_RelRegion.right * scale);
        f.m_Region.bottom = static_cast<int32_t>(f.m_RelRegion.bottom * scale);
        f.m_Font.m_HeightAbs = static_cast<int32_t>(f.m_Font.m_HeightRel * scale);
    }
    return 0;
}

int CDocInfo::reverseH(int height) {
    for (int i = 0; m_pFields != nullptr && i < m_nFields; ++i) {
        TVisualField& f = m_pFields[i];
        // Top and bottom are mirrored without being swapped: with height 1000, 100 and 300 become
        // 900 and 700, so top is then the larger. A second call with the same height restores
        // them.
        f.m_Region.top = height - f.m_Region.top;
        f.m_Region.bottom = height - f.m_Region.bottom;
    }
    return 0;
}

int CDocInfo::addShift(TBindingResultsList& list) {
    for (int i = 0; m_pFields != nullptr && i < m_nFields; ++i) {
        TVisualField& f = m_pFields[i];
        auto const layer = static_cast<int32_t>(f.m_ProcParams.Layer);
        if (layer < 0 || layer >= list.nLayers || list.pArrayResults == nullptr) {
            continue;
        }
        const TBindingResult& shift = list.pArrayResults[layer];
        // Opposite edges get the same shift, so the size stays: shiftX 5 moves 100 ... 300 to 105
        // ... 305. The shift is added in place, so a second call moves the field again.
        f.m_Region.left += shift.shiftX;
        f.m_Region.right += shift.shiftX;
        f.m_Region.top += shift.shiftY;
        f.m_Region.bottom += shift.shiftY;
    }
    return 0;
}

// ---- CVisualSubField ----

CVisualSubField::CVisualSubField() {
    zeroize();
}

CVisualSubField::~CVisualSubField() {
    free();
}

// The delegated constructor nulls `variants` first, as set() releases the target's old array.
CVisualSubField::CVisualSubField(const CVisualSubField& other) : CVisualSubField() {
    set(other);
}

CVisualSubField& CVisualSubField::operator=(const CVisualSubField& other) {
    set(other);
    return *this;
}

// Overwrites `variants` without releasing it, so an owned array must be freed first, as reset()
// does.
void CVisualSubField::zeroize() {
    std::memset(static_cast<void*>(static_cast<TVisualSubField*>(this)), 0, sizeof(TVisualSubField));
}

// The variant count stays; variantPos() checks the pointer before it uses the count.
void CVisualSubField::free() {
    delete[] variants;
    variants = nullptr;
}

void CVisualSubField::reset() {
    free();
    zeroize();
}

int CVisualSubField::set(const CVisualSubField& other) {
    if (&other == this) {
        return 0;
    }
    // The copy is made before anything of the target is released.
    char(*copy)[256] = nullptr;
    if (other.variantCount > 0 && other.variants != nullptr) {
        copy = new char[static_cast<std::size_t>(other.variantCount)][256];
        std::memcpy(copy, other.variants, static_cast<std::size_t>(other.variantCount) * 256);
    }
    free();
    // Copies only the bytes in front of reserved1. `variants` is assigned afterwards, so whatever
    // pointer the bytes brought is replaced and two objects never own one array.
    std::memcpy(static_cast<void*>(static_cast<TVisualSubField*>(this)),
                static_cast<const void*>(static_cast<const TVisualSubField*>(&other)),
                offsetof(TVisualSubField, reserved1));
    reserved1 = 0;
    variants = copy;
    return 0;
}

int CVisualSubField::variantPos(const char* text) const {
    if (variants == nullptr || text == nullptr) {
        return -1;
    }
    for (int i = 0; i < variantCount; ++i) {
        // strncmp looks at 256 bytes at most, so a longer text could match a slot filled to the
        // end; the length test rules that out.
        if (std::strncmp(variants[i], text, 256) == 0 && std::strlen(text) < 256) {
            return i;
        }
    }
    return -1;
}

// ---- CVisualFieldEx ----

void CVisualFieldEx::setLayer(int layer) {
    m_layer = layer;
}

// ---- processoption ----

namespace processoption {

int convertProcessOption(const std::string& keyword) {
    // Built once, on the first call. Keywords match exactly, case included, and the long and short
    // names of the background removal give the same option.
    static const std::map<std::string, int> kOptions = {
        {"ColorBackgroundRemove", PO_COLOR_BACKGROUND_REMOVE},
        {"CBR", PO_COLOR_BACKGROUND_REMOVE},
        {"FRV", PO_FRV},
        {"LCT", PO_LCT},
        {"BCNUMBER", PO_BCNUMBER},
        {"BCDATE", PO_BCDATE},
        {"BCNAME", PO_BCNAME},
        {"HARD", PO_HARD},
        {"BC", PO_BC},
        {"ROTATETXT", PO_ROTATETXT},
        {"PARSE_MASK", PO_PARSE_MASK},
        {"DONT_EXCLUDE", PO_DONT_EXCLUDE},
        {"LEX", PO_LEX},
        {"LEX_ALL", PO_LEX_ALL},
        {"RETURN_ON_MATCH_ST", PO_RETURN_ON_MATCH_ST},
        {"REVERSE_MASK", PO_REVERSE_MASK},
        {"REMOVE_LAST_NONLETTER", PO_REMOVE_LAST_NONLETTER},
        {"SPLIT_DNN", PO_SPLIT_DNN},
    };
    auto const found = kOptions.find(keyword);
    return found == kOptions.end() ? PO_NONE : found->second;
}

void addProcessOptionValueToMask(const std::vector<unsigned char>& value, std::vector<unsigned char>& mask) {
    std::string const v(value.begin(), value.end());
    std::string m(mask.begin(), mask.end());
    std::size_t const opener = m.find("{_@");
    if (opener != std::string::npos) {
        // The 3 skips the opener, so the new value goes to the front of the list: adding HARD to
        // {_@LEX@}^A gives {_@HARD,LEX@}^A.
        m.insert(opener + 3, v + ",");
    } else {
        // No option block yet: LEX added to ^A gives {_@LEX@}^A.
        m = "{_@" + v + "@}" + m;
    }
    mask.assign(m.begin(), m.end());
}

}  // namespace processoption

// The text field wrapper. Text and mask are char arrays and the line array an array of the line
// record, the forms the container model's copy and release use, so fields built here can also be
// released there. Lines and symbols are walked only where their arrays exist.
#include "legacy/recognized_text_field_sdk.h"

#include <algorithm>
#include <cstring>

#include "common/container/copy_conventions.h"
#include "common/container/fields/field_types.h"
#include "legacy/string_result_sdk.h"

namespace {

using common::container::walkCount;

// Fills, copies, frees and reads one recognised text field, which can hold its content in two
// forms: a byte buffer with a length, and lines of symbols with candidates and rectangles.
// addString writes both forms, updateString changes only the buffer, and generateTextFromSymbols
// rebuilds the buffer from the symbols. Old buffers have to be released first, because storeText,
// copyFrom and zeroize overwrite the pointers without freeing what they pointed to. Codes and
// probabilities are taken from candidate 0 of a symbol, and the generated texts put "^" between
// lines.
constexpr uint32_t kLineSeparator = '^';
constexpr uint32_t kSpace = ' ';
constexpr size_t kFieldNameCapacity = sizeof(TDocVisualExtendedField::FieldName);

size_t lineCount(TDocVisualExtendedField const& field) {
    return walkCount(field.StringsCount, field.StringsResult);
}

size_t symbolCountOf(TStringResultSDK const& line) {
    return walkCount(line.SymbolsCount, line.StringResult);
}

uint32_t firstCode(TSymbolResult const& symbol) {
    return symbol.ListOfCandidates[0].SymbolCode;
}

// The signed cast makes a stored word with its top bit set negative, so 0xFFFFFFFF counts as -1 in
// minProb and middleProb.
int firstProbability(TSymbolResult const& symbol) {
    return static_cast<int32_t>(symbol.ListOfCandidates[0].SymbolProbability);
}

// Grows `rect` to the union of both: (10,10,20,20) widened by (5,12,30,18) becomes (5,10,30,20).
void widen(tagRECT& rect, tagRECT const& by) {
    rect.left = std::min(rect.left, by.left);
    rect.top = std::min(rect.top, by.top);
    rect.right = std::max(rect.right, by.right);
    rect.bottom = std::max(rect.bottom, by.bottom);
}

// Calls visit(symbol) for every symbol of every line, in order.
template <class Visit>
void forEachSymbol(TDocVisualExtendedField const& field, Visit visit) {
    for (size_t i = 0, lines = lineCount(field); i < lines; ++i) {
        TStringResultSDK const& line = field.StringsResult[i];
        for (size_t k = 0, n = symbolCountOf(line); k < n; ++k) {
            visit(line.StringResult[k]);
        }
    }
}

// Each line's symbols go first, because deleting the line array does not release the symbol arrays
// its records point to.
void freeLines(TDocVisualExtendedField& field) {
    TStringResultSDK* const lines = field.StringsResult;
    for (size_t i = 0, n = lineCount(field); i < n; ++i) {
        legacy::text_line::freeSymbols(lines[i]);
    }
    delete[] lines;
    field.StringsResult = nullptr;
    field.StringsCount = 0;
}

}  // namespace

// The explicit base initialiser zeroes the record, so the buffer pointers start null and free can
// run on a field that was never filled.
CRecognizedTextFieldSDK::CRecognizedTextFieldSDK() : TDocVisualExtendedField() {}

CRecognizedTextFieldSDK::CRecognizedTextFieldSDK(CRecognizedTextFieldSDK const& other)
    : TDocVisualExtendedField() {
    copyFrom(other);
}

CRecognizedTextFieldSDK::~CRecognizedTextFieldSDK() {
    free();
}

CRecognizedTextFieldSDK& CRecognizedTextFieldSDK::operator=(CRecognizedTextFieldSDK const& other) {
    return set(&other);
}

void CRecognizedTextFieldSDK::zeroize() {
    std::memset(static_cast<TDocVisualExtendedField*>(this), 0, sizeof(TDocVisualExtendedField));
}

// Buf_Length keeps its old value here, so whether there is text must be judged by the pointer, as
// getData and addString do.
void CRecognizedTextFieldSDK::free() {
    Buf_Text = common::container::Delete(Buf_Text);
    FieldMask = common::container::Delete(FieldMask);
    freeLines(*this);
}

void CRecognizedTextFieldSDK::reset() {
    // Freeing has to come before zeroing, which would otherwise drop the only pointers to the
    // buffers.
    free();
    zeroize();
}

// Needs len above 0, since it reads the last byte, and a Buf_Text already released by the caller.
// A NUL is added only when the bytes do not end in one: "AB" with len 2 and "AB" plus NUL with len
// 3 both give Buf_Length 3.
void CRecognizedTextFieldSDK::storeText(char const* bytes, int len) {
    int const size = bytes[len - 1] == '\0' ? len : len + 1;
    Buf_Text = new char[size]();
    std::memcpy(Buf_Text, bytes, static_cast<size_t>(len));
    Buf_Text[size - 1] = '\0';
    Buf_Length = size;
}

int CRecognizedTextFieldSDK::updateString(char const* text, int len) {
    // The old buffer goes before the new bytes are read, so `text` must not point into this
    // field's own text.
    Buf_Text = common::container::Delete(Buf_Text);
    if (text != nullptr && len > 0) {
        storeText(text, len);
    }
    return 0;
}

int CRecognizedTextFieldSDK::setMask(char const* mask) {
    // Setting the field's own mask pointer again must do nothing, as the mask would be deleted
    // before it is duplicated.
    if (mask == FieldMask) {
        return 0;
    }
    common::container::Delete(FieldMask);
    FieldMask = common::container::Duplicate(mask);
    return 0;
}

void CRecognizedTextFieldSDK::resize(int n) {
    TStringResultSDK* lines = n > 0 ? new TStringResultSDK[n]() : nullptr;
    // A negative n is raised to 0 before the cast, which would otherwise turn it into a huge
    // count. With 3 lines, n = 2 keeps two and n = 5 keeps all three and adds two zeroed ones.
    size_t const kept = std::min(lineCount(*this), static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < kept; ++i) {
        legacy::text_line::copy(StringsResult[i], lines[i]);
    }
    // The old lines are released only after their copies exist; pointers to them are invalid from
    // here on.
    freeLines(*this);
    StringsResult = lines;
    StringsCount = std::max(n, 0);
}

void CRecognizedTextFieldSDK::addString(char const* text, int len, int const* probabilities) {
    std::string joined;
    if (Buf_Text != nullptr && Buf_Length > 0) {
        // Buf_Length includes the NUL, so it stays as a divider: "AB" (length 3) plus "CD" joins
        // to 5 bytes, and storeText adds the final NUL for a Buf_Length of 6.
        joined.assign(Buf_Text, static_cast<size_t>(Buf_Length));
    }
    if (text != nullptr && len > 0) {
        joined.append(text, static_cast<size_t>(len));
    }
    Buf_Text = common::container::Delete(Buf_Text);
    if (!joined.empty()) {
        storeText(joined.data(), static_cast<int>(joined.size()));
    }
    // A line is appended even for a null or empty text. resize has raised the count by the next
    // statement, so StringsCount - 1 is the new line.
    resize(StringsCount + 1);
    legacy::text_line::setFromText(StringsResult[StringsCount - 1], text, len, probabilities);
}

void CRecognizedTextFieldSDK::addString(int n) {
    resize(StringsCount + 1);
    legacy::text_line::resize(StringsResult[StringsCount - 1], n);
}

CRecognizedTextFieldSDK& CRecognizedTextFieldSDK::set(char const* text, int len, eVisualFieldType type) {
    reset();
    setType(type);
    addString(text, len, nullptr);
    return *this;
}

CRecognizedTextFieldSDK& CRecognizedTextFieldSDK::set(std::string const& text, eVisualFieldType type) {
    return set(text.data(), static_cast<int>(text.size()), type);
}

CRecognizedTextFieldSDK& CRecognizedTextFieldSDK::set(std::string const& text, int lcid,
                                                      eVisualFieldType type) {
    reset();
    addString(text.data(), static_cast<int>(text.size()), nullptr);
    setType(type);
    // The language is written after setType, so it stands whatever setType left in the type word.
    // Only the low 16 bits of `lcid` are kept.
    wLCID = static_cast<uint16_t>(lcid);
    return *this;
}

// There is no reset here: existing lines stay, and an empty `text` leaves the old text in place.
CRecognizedTextFieldSDK& CRecognizedTextFieldSDK::set(std::string const& mask, int type, int lcid, int light,
                                                      std::string const& name, std::string const& text) {
    setMask(mask.c_str());
    common::field::setFieldType(*this, static_cast<eVisualFieldType>(type), name);
    wLCID = static_cast<uint16_t>(lcid);
    Reserved3 = static_cast<uint32_t>(light);
    if (!text.empty()) {
        updateString(text.data(), static_cast<int>(text.size()));
    }
    return *this;
}

CRecognizedTextFieldSDK& CRecognizedTextFieldSDK::set(CRecognizedTextFieldSDK const* src) {
    // Without this test reset would erase the source before it is copied.
    if (src == this) {
        return *this;
    }
    reset();
    if (src != nullptr) {
        copyFrom(*src);
    }
    return *this;
}

// Into a zeroed field: the record's words, then its own copies of text, mask and lines. A length
// or count without its buffer is not carried over.
void CRecognizedTextFieldSDK::copyFrom(TDocVisualExtendedField const& src) {
    std::memcpy(static_cast<TDocVisualExtendedField*>(this), &src, sizeof(TDocVisualExtendedField));
    // The memcpy brought in the source's pointers. They are cleared before anything is allocated,
    // so that a throwing allocation cannot leave this field owning, and later freeing, the
    // source's buffers.
    Buf_Text = nullptr;
    Buf_Length = 0;
    FieldMask = nullptr;
    StringsResult = nullptr;
    StringsCount = 0;
    if (src.Buf_Text != nullptr && src.Buf_Length > 0) {
        storeText(src.Buf_Text, src.Buf_Length);
    }
    FieldMask = common::container::Duplicate(src.FieldMask);
    size_t const lines = lineCount(src);
    if (lines > 0) {
        StringsResult = new TStringResultSDK[lines]();
        // The count is set before the copies. If one throws, the zeroed array and its count
        // already agree, and freeLines can walk it.
        StringsCount = static_cast<int32_t>(lines);
        for (size_t i = 0; i < lines; ++i) {
            legacy::text_line::copy(src.StringsResult[i], StringsResult[i]);
        }
    }
}

void CRecognizedTextFieldSDK::setType(eVisualFieldType type) {
    common::field::setFieldType(*this, type, std::string());
}

void CRecognizedTextFieldSDK::setFieldName(char const* name) {
    if (name == nullptr) {
        return;
    }
    // The limit leaves room for the NUL: a name of 300 characters is cut to 255. memmove allows
    // `name` to lie inside FieldName itself.
    size_t const length = strnlen(name, kFieldNameCapacity - 1);
    std::memmove(FieldName, name, length);
    FieldName[length] = '\0';
}

// Touches only the bits of `flag`: clearing 4 in a Validity of 5 leaves 1.
void CRecognizedTextFieldSDK::updateValidity(eTestTextField flag, bool on) {
    if (on) {
        Validity |= flag;
    } else {
        Validity &= ~static_cast<int32_t>(flag);
    }
}

std::string CRecognizedTextFieldSDK::getData() const {
    if (Buf_Text == nullptr || Buf_Length <= 0) {
        return {};
    }
    // The explicit length keeps NULs between joined texts, where a C-string constructor would stop
    // at the first. The result for "AB" has size 3.
    return std::string(Buf_Text, static_cast<size_t>(Buf_Length));
}

int CRecognizedTextFieldSDK::getMask_length() const {
    // The NUL is not counted here, unlike in getData_length.
    return FieldMask == nullptr ? 0 : static_cast<int>(std::strlen(FieldMask));
}

bool CRecognizedTextFieldSDK::isHebrew() const {
    return common::field::isHebrew(getLCID());
}

bool CRecognizedTextFieldSDK::isArabic() const {
    return common::field::isArabic(getLCID());
}

bool CRecognizedTextFieldSDK::isFarsi() const {
    return common::field::isFarsi(getLCID());
}

bool CRecognizedTextFieldSDK::isUrdu() const {
    return common::field::isUrdu(getLCID());
}

bool CRecognizedTextFieldSDK::isKorean() const {
    return common::field::isKorean(getLCID());
}

bool CRecognizedTextFieldSDK::isAtomInMask(std::string const& atom) const {
    // This is a case-sensitive substring search, and an empty atom matches any mask that exists.
    return FieldMask != nullptr && std::strstr(FieldMask, atom.c_str()) != nullptr;
}

bool CRecognizedTextFieldSDK::isArabicNumeric() const {
    return isAtomInMask("{D}") || isArabicDate();
}

bool CRecognizedTextFieldSDK::isArabicDate() const {
    return isAtomInMask("ARABIC") || isAtomInMask("FARSI");
}

bool CRecognizedTextFieldSDK::isNameField() const {
    return wFieldType == 8 || wFieldType == 9 || wFieldType == 25;
}

int CRecognizedTextFieldSDK::generateTextFromSymbols() {
    size_t const lines = lineCount(*this);
    if (lines == 0) {
        return 1;
    }
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        TStringResultSDK const& line = StringsResult[i];
        for (size_t k = 0, n = symbolCountOf(line); k < n; ++k) {
            // Only the low byte of a code survives, so 0x0410 becomes 0x10; the Unicode overloads
            // keep more.
            text += static_cast<char>(firstCode(line.StringResult[k]) & 0xFF);
        }
        text += static_cast<char>(kLineSeparator);
    }
    // Every line added a separator, so there is always one to drop: lines "AB" and "C" give
    // "AB^C^", then "AB^C". A single line without symbols leaves nothing, and the field then ends
    // with no text and length 0.
    text.pop_back();
    Buf_Text = common::container::Delete(Buf_Text);
    if (text.empty()) {
        Buf_Length = 0;
        return 0;
    }
    storeText(text.data(), static_cast<int>(text.size()));
    return 0;
}

// `size` is the capacity of `out` on entry and must not be negative, because put tests for
// equality. No NUL is written. Lines "AB" and "C" need 4 values; with size 3 the call stores A, B
// and "^" and returns 1, so `out` may be partly filled on failure.
int CRecognizedTextFieldSDK::generateUnicodeTextFromSymbols(short* out, int& size) {
    size_t const lines = lineCount(*this);
    if (lines == 0) {
        size = 0;
        return -1;
    }
    int written = 0;
    auto put = [&](uint32_t code) {
        if (written == size) {
            return false;
        }
        out[written++] = static_cast<short>(code);
        return true;
    };
    for (size_t i = 0; i < lines; ++i) {
        if (i > 0 && !put(kLineSeparator)) {
            return 1;
        }
        TStringResultSDK const& line = StringsResult[i];
        for (size_t k = 0, n = symbolCountOf(line); k < n; ++k) {
            if (!put(firstCode(line.StringResult[k]))) {
                return 1;
            }
        }
    }
    size = written;
    return 0;
}

std::wstring CRecognizedTextFieldSDK::generateUnicodeTextFromSymbols() {
    std::wstring text;
    for (size_t i = 0, lines = lineCount(*this); i < lines; ++i) {
        if (i > 0) {
            text += static_cast<wchar_t>(kLineSeparator);
        }
        TStringResultSDK const& line = StringsResult[i];
        for (size_t k = 0, n = symbolCountOf(line); k < n; ++k) {
            text += static_cast<wchar_t>(firstCode(line.StringResult[k]));
        }
    }
    return text;
}

int CRecognizedTextFieldSDK::minProb() {
    // The start value is also the result for a field without symbols. Symbols with code 0 count
    // here, unlike in middleProb.
    int lowest = 100;
    forEachSymbol(*this,
                  [&](TSymbolResult const& symbol) { lowest = std::min(lowest, firstProbability(symbol)); });
    return lowest;
}

float CRecognizedTextFieldSDK::middleProb() {
    float sum = 0.0f;
    int count = 0;
    forEachSymbol(*this, [&](TSymbolResult const& symbol) {
        // Symbols with code 0 enter neither sum nor count: 80 and 90 beside such a symbol give 85.
        if (firstCode(symbol) != 0) {
            sum += static_cast<float>(firstProbability(symbol));
            ++count;
        }
    });
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

int CRecognizedTextFieldSDK::symbolCount() {
    size_t const lines = lineCount(*this);
    if (lines == 0) {
        return -1;
    }
    // Lines "AB" and "C" give 1 + 2 + 1 = 4, the number of values the array form of
    // generateUnicodeTextFromSymbols writes, so this count can size its buffer.
    size_t count = lines - 1;
    for (size_t i = 0; i < lines; ++i) {
        count += symbolCountOf(StringsResult[i]);
    }
    return static_cast<int>(count);
}

int CRecognizedTextFieldSDK::generateLineRect(int dx, int dy) {
    // The first symbol of the first line seeds the rectangle, so an empty first line returns 1
    // even if later lines have symbols, and FieldRect stays as it was.
    if (lineCount(*this) == 0 || symbolCountOf(StringsResult[0]) == 0) {
        return 1;
    }
    tagRECT rect = StringsResult[0].StringResult[0].SymbolRect;
    forEachSymbol(*this, [&](TSymbolResult const& symbol) {
        uint32_t const code = firstCode(symbol);
        if (code != kSpace && code != kLineSeparator) {
            widen(rect, symbol.SymbolRect);
        }
    });
    // The shift moves the rectangle without resizing it: (10,20,110,40) with dx 5 and dy -3
    // becomes (15,17,115,37).
    FieldRect = tagRECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    return 0;
}

tagRECT CRecognizedTextFieldSDK::getRoiBySymbolsPosition() {
    // The first symbol starts the rectangle (it is all zero until then), the others widen it.
    tagRECT roi{};
    // Spaces and "^" count here too, and an empty first line does no harm, unlike in
    // generateLineRect.
    forEachSymbol(*this, [&](TSymbolResult const& symbol) {
        if (roi.top == 0 && roi.bottom == 0) {
            roi = symbol.SymbolRect;
        } else {
            widen(roi, symbol.SymbolRect);
        }
    });
    return roi;
}

std::vector<tagRECT> CRecognizedTextFieldSDK::getFieldLinesRects() {
    std::vector<tagRECT> rects;
    for (size_t i = 0, lines = lineCount(*this); i < lines; ++i) {
        TStringResultSDK const& line = StringsResult[i];
        size_t const n = symbolCountOf(line);
        size_t start = 0;
        for (size_t k = 0; k <= n; ++k) {
            // The extra pass at k == n closes the last piece, and testing it first keeps the code
            // from being read past the end. For "AB^C" the pieces close at k = 2 and k = 4.
            bool const end = k == n || firstCode(line.StringResult[k]) == kLineSeparator;
            if (!end) {
                continue;
            }
            // Adjacent, leading or trailing separators make empty pieces, which are skipped.
            if (k > start) {
                tagRECT const& first = line.StringResult[start].SymbolRect;
                tagRECT const& last = line.StringResult[k - 1].SymbolRect;
                // This joins the first symbol's left and top to the last one's right and bottom.
                // It is not a union, so a taller symbol in between does not widen it.
                rects.push_back(tagRECT{first.left, first.top, last.right, last.bottom});
            }
            start = k + 1;
        }
    }
    return rects;
}

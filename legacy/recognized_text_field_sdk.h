// Wrapper over one recognised text field (TDocVisualExtendedField): its text, mask, lines of
// symbols and language. The object is the library's 324-byte record itself; the wrapper owns the
// text, the mask and the line array it allocated and frees them when destroyed, so it is only
// destroyed over records it built. Library-owned records are read through pointers to it.
#pragma once

#include <string>
#include <vector>

#include "common/container/records_text.h"
#include "common/container/vendor_enums.h"

class CRecognizedTextFieldSDK : public TDocVisualExtendedField {
public:
    CRecognizedTextFieldSDK();
    CRecognizedTextFieldSDK(CRecognizedTextFieldSDK const& other);
    ~CRecognizedTextFieldSDK();
    CRecognizedTextFieldSDK& operator=(CRecognizedTextFieldSDK const& other);

    // Zeroes all 324 bytes without freeing anything.
    void zeroize();
    // Frees text, mask and lines; their pointers become null and StringsCount 0.
    void free();
    // free(), then zeroize().
    void reset();

    // Replaces the text by `len` bytes of `text` with a terminating NUL (Buf_Length counts it).
    // A null text or a length below 1 leaves no text and Buf_Length as it was.
    int updateString(char const* text, int len);
    // A copy of `mask`; null clears it.
    int setMask(char const* mask);
    // `n` lines, the first ones kept by deep copy, the rest empty; no array for n below 1.
    void resize(int n);
    // Appends a line: its bytes join the text after the old text's NUL, and a new line gets one
    // symbol per byte.
    void addString(char const* text, int len, int const* probabilities);
    // Appends a line of `n` zeroed symbols; the text stays.
    void addString(int n);

    // Free and zero the field, set the type (named from the field-name table), add the text.
    CRecognizedTextFieldSDK& set(char const* text, int len, eVisualFieldType type);
    CRecognizedTextFieldSDK& set(std::string const& text, eVisualFieldType type);
    // As above, then the language goes into the type's high 16 bits.
    CRecognizedTextFieldSDK& set(std::string const& text, int lcid, eVisualFieldType type);
    // Sets mask, type and name, language and light, and the text when one is given; frees nothing
    // else.
    CRecognizedTextFieldSDK& set(std::string const& mask, int type, int lcid, int light,
                                 std::string const& name, std::string const& text);
    // Deep copy; a null source leaves the field zeroed.
    CRecognizedTextFieldSDK& set(CRecognizedTextFieldSDK const* src);

    void setType(eVisualFieldType type);
    // At most 255 characters and the NUL.
    void setFieldName(char const* name);
    void setComparison(eInComparison comparison) { InComparison = comparison; }
    void setValidity(int validity) { Validity = validity; }
    void setLightType(unsigned light) { Reserved3 = light; }
    void setRect(tagRECT const& rect) { FieldRect = rect; }
    void updateValidity(eTestTextField flag, bool on);

    int getType() const { return wFieldType; }
    int getTypeFull() const { return FieldType; }
    // The language: the high 16 bits of the type word.
    int getLCID() const { return wLCID; }
    unsigned getLightType() const { return Reserved3; }
    char* getData_pointer() const { return Buf_Text; }
    int getData_length() const { return Buf_Length; }
    // The Buf_Length bytes of the text, its NUL included; empty without text.
    std::string getData() const;
    char* getMask_pointer() const { return FieldMask; }
    int getMask_length() const;

    bool isHebrew() const;
    bool isArabic() const;
    bool isFarsi() const;
    bool isUrdu() const;
    bool isKorean() const;
    // Mask tests; false for a field without a mask.
    bool isAtomInMask(std::string const& atom) const;
    bool isArabicNumeric() const;
    bool isArabicDate() const;
    // Surname, given names or full name.
    bool isNameField() const;

    // Rebuilds the text from the first candidates' low bytes, lines joined by "^": 1 when there
    // are no lines, else 0.
    int generateTextFromSymbols();
    // The first candidates' codes as 16-bit values, "^" between lines. 0 with `size` set to the
    // count written; 1 when `size` is too small (`size` unchanged); -1 without lines (`size` 0).
    int generateUnicodeTextFromSymbols(short* out, int& size);
    std::wstring generateUnicodeTextFromSymbols();

    // Lowest first-candidate probability, at most 100.
    int minProb();
    // Mean first-candidate probability of the symbols whose code is not 0; 0 when there are none.
    float middleProb();
    // All symbols plus one separator between lines; -1 without lines.
    int symbolCount();
    // FieldRect from the symbols other than " " and "^", shifted by (dx, dy): 0, or 1 when there
    // are no lines or the first is empty.
    int generateLineRect(int dx, int dy);
    // The bounding rectangle of the symbols; all zero without symbols.
    tagRECT getRoiBySymbolsPosition();
    // One rectangle per text line, the lines of each string cut at its "^" symbols; lines without
    // symbols give none.
    std::vector<tagRECT> getFieldLinesRects();

private:
    void storeText(char const* bytes, int len);
    void copyFrom(TDocVisualExtendedField const& src);
};

static_assert(sizeof(CRecognizedTextFieldSDK) == sizeof(TDocVisualExtendedField));

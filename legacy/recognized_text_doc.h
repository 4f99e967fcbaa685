// The recognition library's list of recognised text fields with a capacity behind it: the fields
// are text-field wrappers, so the list passes to the library as its own record. The list grows by
// doubling and copies fields deeply whenever it reallocates.
#pragma once

#include <cstdint>
#include <string>

#include "common/container/records_text.h"
#include "common/container/vendor_enums.h"
#include "legacy/recognized_text_field_sdk.h"

class CRecognizedTextDoc : public TDocVisualExtendedInfo {
public:
    CRecognizedTextDoc();
    ~CRecognizedTextDoc();
    CRecognizedTextDoc(CRecognizedTextDoc const&) = delete;
    CRecognizedTextDoc& operator=(CRecognizedTextDoc const& src);

    // Destroys every field and the array; for n above 0 a new array of n empty fields, all used.
    int resize(int n);
    // Exactly n slots; the first fields are copied deeply, the others destroyed.
    int reserve(int n);
    // Resets the used fields and empties the list; the array stays.
    int reset();
    // A new slot at the end; a full array doubles (1, 2, 4, ...).
    CRecognizedTextFieldSDK* add();
    // A new field holding the text (with its language and type, and the mask when one is given);
    // null, adding nothing, for an empty text.
    CRecognizedTextFieldSDK* addResult(std::string const& text, int lcid, eVisualFieldType type,
                                       std::string const& mask);
    // Moves the later fields down by deep copy and resets the last slot; 1 when there is no field i.
    int remove(int i);

    int count() const { return static_cast<int>(nFields); }
    // Fields of that type, whatever their language.
    int count(eVisualFieldType type) const;
    // Field i; null when there is no such field.
    CRecognizedTextFieldSDK* field(int i) const;
    // Field i; the first slot for an index outside the list (null without an array).
    CRecognizedTextFieldSDK* at(int i) const;
    CRecognizedTextFieldSDK* operator[](int i) const { return at(i); }
    // The first field whose whole type word (type and language) is `full`.
    CRecognizedTextFieldSDK* find(eVisualFieldType full) const;
    // The same with the light kept in the field.
    CRecognizedTextFieldSDK* find(eVisualFieldType full, eZAVO_Lights light) const;
    // Position of the first field of that type, whatever its language; -1 when none.
    int getPos(eVisualFieldType type) const;
    // Position of the first field of that type and language; -1 when none.
    int getPos(eVisualFieldType type, eLcids lcid) const;

    CRecognizedTextFieldSDK* getPList() const { return static_cast<CRecognizedTextFieldSDK*>(pArrayFields); }
    // Replaces the array pointer without any transfer of ownership: the list still destroys
    // whatever array it holds, so a caller that lends an array restores the old pointer before
    // the list is destroyed or grows.
    void setPList(CRecognizedTextFieldSDK* list) { pArrayFields = list; }

    // resize(src's count), then a deep copy of each field; the list itself changes nothing.
    int set(CRecognizedTextDoc const* src);

    int capacity() const { return m_capacity; }

private:
    void destroyArray();

    int32_t m_capacity;
};

static_assert(sizeof(CRecognizedTextDoc) == 16);

// The JSON form of text results belongs to the result codec; these older entry points stay.
// Always throws std::runtime_error("NOT IMPLEMENTED: ToJson()").
std::string ToJson(CRecognizedTextDoc& doc);
// An empty text.
std::string ToJsonString(CRecognizedTextDoc& doc);
// An empty text; neither argument changes.
std::string StringToJson(std::string& text, CRecognizedTextDoc& doc);

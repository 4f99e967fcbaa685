// The older model that cross-checks a document's text fields between their sources (machine-
// readable zone 3, chip 102, visual zone 17, barcode 18): source values, text fields, per-field
// maps of the values with their verification and comparison statuses (laid out as the
// recognition library's record), the fields found wrong, and lists of all of these.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "common/container/records_text_result.h"
#include "common/container/vendor_enums.h"

// A small owned array of pointers to objects it does not own.
class ParamList {
public:
    ParamList() = default;
    ParamList(ParamList const& src);
    ~ParamList();
    ParamList& operator=(ParamList const& src);

    // 1, changing nothing, for n below 1; else n slots keeping the first old pointers (later ones
    // must be set before they are read).
    int resize(int n);
    // One more slot holding `p`.
    int add(void* p);
    void** at(int i) const { return &m_list[i]; }
    void** operator[](int i) const { return at(i); }
    int count() const { return m_count; }
    // Frees the array and empties the list.
    void reset();

private:
    int32_t m_count = 0;
    void** m_list = nullptr;
};

// One source's value of a text field.
class TextFieldSource {
public:
    TextFieldSource();
    TextFieldSource(TextFieldSource const& src);
    ~TextFieldSource();
    TextFieldSource& operator=(TextFieldSource const& src);

    // Zeroes the object; its data and related-field array are dropped, not freed.
    void zeroize();
    // Frees the data only.
    void free();
    // Frees the data and the related-field array, then zeroes the object.
    void reset();
    // A copy of everything `src` holds; the related fields as a new array of the same pointers.
    int set(TextFieldSource const& src);

    int setType(eTextFieldSourceTypes type);
    eTextFieldSourceTypes type() const { return static_cast<eTextFieldSourceTypes>(m_type); }
    int setComparison(int value);
    int comparison() const { return m_comparison; }
    int setVerification(int value);
    int verification() const { return m_verification; }
    int setPriority(int value);
    int priority() const { return m_priority; }
    int setContainerPoiner(void* container);
    void* containerPoiner() const { return m_container; }
    int setRelatedFields(ParamList const& list);
    ParamList& relatedFields() { return m_related; }
    // 1 for an empty text; else `len` bytes and a NUL replace the data.
    int setData(char const* text, int len);
    char const* data() const { return m_data; }
    int lengthData() const { return m_length; }

private:
    int32_t m_type;
    int32_t m_comparison;
    int32_t m_verification;
    int32_t m_priority;
    int32_t m_length;
    char* m_data;
    void* m_container;
    ParamList m_related;
    int32_t m_reserved[4];
};

// One field type with its check result and its source values.
class TextField {
public:
    TextField();
    TextField(TextField const& src);
    ~TextField();
    TextField& operator=(TextField const& src);

    // Frees every source and zeroes the field.
    int reset();
    // n sources, the first ones copied from the old ones.
    int resize(int n);
    // One more (empty) source, returned.
    TextFieldSource* add();
    // One more source holding a copy of `s`.
    TextFieldSource* add(TextFieldSource const& s);
    int set(TextField const& src);
    TextFieldSource& operator[](int i) const { return m_sources[i]; }
    int count() const { return m_count; }
    int setType(int type);
    int type() const { return m_type; }
    int setCheckResult(int result);
    int checkResult() const { return m_checkResult; }
    // Position of the first source of that source type, or -1.
    int find(uint32_t sourceType) const;

private:
    void zero();

    int32_t m_type;
    int32_t m_checkResult;
    int32_t m_count;
    TextFieldSource* m_sources;
    uint8_t m_reserved[16];
};

// One field's value per source with the verification status of each source and the comparison
// status of each pair of sources. It is the library's record and owns its four texts.
class VerifiedFieldMap : public TVerifiedFieldMap {
public:
    VerifiedFieldMap();
    VerifiedFieldMap(VerifiedFieldMap const& src);
    ~VerifiedFieldMap();
    VerifiedFieldMap& operator=(VerifiedFieldMap const& src);

    // Zeroes the record; the texts are dropped without being freed (they belong elsewhere now).
    void zeroize();
    // Free the four texts and zero the record.
    void free();
    void reset();

    int setType(int type);
    int type() const { return static_cast<int>(FieldType); }
    // 1 for an empty text; else a copy of `len` bytes and a NUL becomes the source's text (a value
    // that names no source stores nothing). 0.
    int setField(int source, char const* text, int len);
    int setParam(int source, eZAVO_FieldVerificationResult v);
    int getParam(int source) const;
    // Copies type, statuses and the texts present.
    int set(VerifiedFieldMap const& src);

protected:
    // The source's text, or null (also for a value that names no source).
    char* text(int source) const;
};

static_assert(std::is_standard_layout_v<VerifiedFieldMap>);
static_assert(sizeof(VerifiedFieldMap) == 48);

// The map with an in-comparison flag per source and a status byte.
class VerifiedFieldMapEx : public VerifiedFieldMap {
public:
    VerifiedFieldMapEx();
    VerifiedFieldMapEx(VerifiedFieldMapEx const& src);
    VerifiedFieldMapEx& operator=(VerifiedFieldMapEx const& src);

    // Frees the texts, zeroes the map, sets every in-comparison flag to 1 and the status to 0.
    void fullReset();
    // The map, the in-comparison flags and the status of `src`.
    int setEx(VerifiedFieldMapEx const& src);
    int setInComparison(int source, eInComparison v);
    int getInComparison(int source) const;
    int setVerStatus(int source, eZAVO_FieldVerificationResult v) { return setParam(source, v); }
    int getVerStatus(int source) const { return getParam(source); }
    std::string getResult(int source) const;
    // Raises the status of the unordered pair (a, b) to `s` when `s` is larger; answers the
    // pair's previous status (0 for a pair of no two sources).
    int setComparisonStatus(int a, int b, eCompareStatus s);
    // Takes every pair status of `src` that is not 0.
    int setSameComparisonStatus(VerifiedFieldMapEx const& src);
    uint8_t status() const { return m_status; }

private:
    uint8_t m_inComparison[4];
    uint8_t m_status;
};

// Raises `status` to `s` when `s` is larger.
void setWorthStatus(unsigned char& status, eCompareStatus s);

// The fields found wrong, with the union of their error bits. The fields are not owned.
class IncorrectFields {
public:
    IncorrectFields() = default;
    IncorrectFields(IncorrectFields const& src);
    ~IncorrectFields();
    IncorrectFields& operator=(IncorrectFields const& src);

    int reset();
    int resize(int n);
    // One more field; its error bits join the result.
    int add(TextField* f, int errors);
    int count() const { return m_count; }
    TextField** operator[](int i) const { return &m_list[i]; }
    int setResult(int result);
    int result() const { return m_result; }
    bool isErrorPresent(int bits) const { return (m_result & bits) != 0; }
    int find(int type) const;
    int set(IncorrectFields const& src);

private:
    int32_t m_result = 0;
    int32_t m_count = 0;
    TextField** m_list = nullptr;
};

class IncorrectFieldsList {
public:
    IncorrectFieldsList() = default;
    ~IncorrectFieldsList();
    IncorrectFieldsList(IncorrectFieldsList const&) = delete;
    IncorrectFieldsList& operator=(IncorrectFieldsList const&) = delete;

    int reset();
    // Grows only.
    int reserve(int n);
    int resize(int n);
    // One more slot (growth by one), without pointers.
    IncorrectFields* add();
    // A copy of `f` in a new slot (growth by doubling).
    int add(IncorrectFields const& f);
    int count() const { return m_count; }
    IncorrectFields& operator[](int i) const { return m_array[i]; }
    int capacity() const { return m_capacity; }

private:
    int32_t m_count = 0;
    IncorrectFields* m_array = nullptr;
    int32_t m_capacity = 0;
};

class ListTextField {
public:
    ListTextField() = default;
    ~ListTextField();
    ListTextField(ListTextField const&) = delete;
    ListTextField& operator=(ListTextField const& src);

    int reset();
    int reserve(int n);
    int resize(int n);
    // One more slot (growth by one), reset.
    TextField* add();
    // A copy of `f` in a new slot (growth by doubling).
    int add(TextField const& f);
    int count() const { return m_count; }
    TextField& operator[](int i) const { return m_array[i]; }
    int find(uint32_t type) const;
    // The first field of that type, or a new one of that type.
    TextField* getField(uint32_t type);
    int set(ListTextField const& src);
    int capacity() const { return m_capacity; }

private:
    int32_t m_count = 0;
    TextField* m_array = nullptr;
    int32_t m_capacity = 0;
};

// Maps as the library's records with a date format. The records move by byte copy when the
// array grows; the date format stays with the list.
class ListVerifiedFields {
public:
    ListVerifiedFields() = default;
    ~ListVerifiedFields();
    ListVerifiedFields(ListVerifiedFields const&) = delete;
    ListVerifiedFields& operator=(ListVerifiedFields const&) = delete;

    int reset();
    // A copy of `format`; an empty one changes nothing.
    int setDateFormat(std::string const& format);
    char const* dateFormat() const { return m_dateFormat; }
    int reserve(int n);
    int resize(int n);
    // One more slot (growth by one), reset.
    VerifiedFieldMap* add();
    // A byte copy of `m` in a new slot (growth by doubling): the list takes over `m`'s texts, so
    // the caller drops them from `m` with zeroize() and never frees them.
    int add(VerifiedFieldMap const& m);
    int count() const { return m_count; }
    VerifiedFieldMap& operator[](int i) const { return static_cast<VerifiedFieldMap&>(m_maps[i]); }
    int find(uint32_t type) const;
    int capacity() const { return m_capacity; }

private:
    friend class ListVerifiedFieldsEx;
    // n zeroed records in place of the old array, whose records move over by byte copy.
    void grow(int n);

    int32_t m_capacity = 0;
    int32_t m_count = 0;
    TVerifiedFieldMap* m_maps = nullptr;
    char* m_dateFormat = nullptr;
};

class ListVerifiedFieldsEx {
public:
    ListVerifiedFieldsEx() = default;
    ~ListVerifiedFieldsEx();
    ListVerifiedFieldsEx(ListVerifiedFieldsEx const&) = delete;
    ListVerifiedFieldsEx& operator=(ListVerifiedFieldsEx const&) = delete;

    int reset();
    int reserve(int n);
    int resize(int n);
    // One more slot (growth by one) whose map is reset; its in-comparison flags stay.
    VerifiedFieldMapEx* add();
    // A copy of `m` in a new slot (growth by doubling).
    int add(VerifiedFieldMapEx const& m);
    int count() const { return m_count; }
    VerifiedFieldMapEx& operator[](int i) const { return m_array[i]; }
    int find(uint32_t type) const;
    // The first map of that type; a new map for a type not yet present or of field type 50.
    VerifiedFieldMapEx* getField(uint32_t type);
    // Copies every map (without the in-comparison flags and status) into `out`, with the date
    // format when one is given.
    int initListVerifiedFields(ListVerifiedFields& out, std::string const& dateFormat);
    int capacity() const { return m_capacity; }

private:
    int32_t m_count = 0;
    VerifiedFieldMapEx* m_array = nullptr;
    int32_t m_capacity = 0;
};

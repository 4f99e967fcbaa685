// Source values, text fields, verified-field maps and their lists. The texts of the packed map
// record are read and written member by member: they sit at offsets a reference may not take.
#include "legacy/verified_fields.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "common/container/fields/field_types.h"

namespace {

// Keeps the text values of document fields per source, together with the checks made on each
// source and the comparisons between pairs of sources, and holds such records in growable arrays.
// Text setters and record copies duplicate the characters, while container pointers, related-field
// pointers and incorrect-field entries are only borrowed. The list wrappers empty themselves by
// dropping the count, so their slots and the slots' contents live on until reused or destroyed.
// The extended map list is the working form; initListVerifiedFields() deep-copies it into the
// packed list.
constexpr int mrz = 3;
constexpr int chip = 102;
constexpr int visual = 17;
constexpr int barcode = 18;
constexpr int repeatedFieldType = 50;

// Position of a source among the four (matrix bytes 0-3, in-comparison bytes); -1 for none.
int sourceIndex(int source) {
    switch (source) {
        case mrz:
            return 0;
        case chip:
            return 1;
        case visual:
            return 2;
        case barcode:
            return 3;
        default:
            return -1;
    }
}

// Matrix byte of the unordered pair; -1 for a pair of no two sources.
int pairIndex(int a, int b) {
    // Sorting makes the order of the arguments irrelevant: (102, 3) and (3, 102) both become lo 3,
    // hi 102 and give byte 4. As 3 < 17 < 18 < 102, these six tests cover each pair of different
    // sources. A source paired with itself falls through to -1.
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    if (lo == mrz && hi == chip) {
        return 4;
    }
    if (lo == mrz && hi == visual) {
        return 5;
    }
    if (lo == mrz && hi == barcode) {
        return 6;
    }
    if (lo == visual && hi == chip) {
        return 7;
    }
    if (lo == visual && hi == barcode) {
        return 8;
    }
    if (lo == barcode && hi == chip) {
        return 9;
    }
    return -1;
}

// The caller owns the returned array and releases it with delete[]. Exactly len bytes are read, so
// the input needs no terminator; the extra byte holds the one added here.
char* copyText(char const* text, size_t len) {
    auto* copy = new char[len + 1];
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// Puts `copy` in the source's text member (the source names one of the four).
void store(TVerifiedFieldMap& map, int source, char* copy) {
    // The old pointer is overwritten, not freed. Callers delete it first, as setField() does, or
    // start from null texts, as set() does after free().
    switch (source) {
        case mrz:
            map.Field_MRZ = copy;
            break;
        case chip:
            map.Field_RFID = copy;
            break;
        case visual:
            map.Field_Visual = copy;
            break;
        default:
            map.Field_Barcode = copy;
            break;
    }
}

// Doubling growth: the next capacity when full.
int32_t doubled(int32_t capacity) {
    // Testing before multiplying keeps the signed product from overflowing. From an empty list the
    // capacities run 1, 2, 4, 8.
    if (capacity > INT32_MAX / 2) {
        throw std::bad_alloc();
    }
    return capacity == 0 ? 1 : capacity * 2;
}

// The growable arrays of the list wrappers: `copy(to, from)` copies one element as the element's
// own set() does.

// Grows only: a new array of n elements takes copies of the first `count`; should a copy throw,
// the list stays as it was.
template <class T, class Copy>
void reserveSlots(T*& array, int32_t& capacity, int32_t count, int n, Copy copy) {
    // Zero and negative sizes also leave here, because a capacity is not below zero, so the cast
    // to size_t below sees only positive numbers.
    if (n <= capacity) {
        return;
    }
    auto* fresh = new T[static_cast<size_t>(n)];
    try {
        for (int i = 0; i < count; ++i) {
            copy(fresh[i], array[i]);
        }
    } catch (...) {
        delete[] fresh;
        throw;
    }
    // The old elements go only after every copy has succeeded. Pointers handed out earlier into
    // the old array are invalid from here on.
    delete[] array;
    array = fresh;
    capacity = n;
}

// One more slot (growth by one), left for the caller to reset.
template <class T, class Copy>
T* appendSlot(T*& array, int32_t& capacity, int32_t& count, Copy copy) {
    // With spare capacity nothing is reallocated, and the slot still holds what an earlier use
    // left in it; that is why the caller has to reset it.
    reserveSlots(array, capacity, count, count + 1, copy);
    T* slot = &array[count];
    ++count;
    return slot;
}

// A copy of `item` in a new slot (growth by doubling); `item` may be one of the list's own slots.
template <class T, class Copy>
void appendCopy(T*& array, int32_t& capacity, int32_t& count, T const& item, Copy copy) {
    // The copy is taken before any growth, since growing deletes the array that item may live in.
    const T held(item);
    if (count >= capacity) {
        reserveSlots(array, capacity, count, doubled(capacity), copy);
    }
    copy(array[count], held);
    // The count moves last, so a throwing copy leaves the list with its former length.
    ++count;
}

// The index of the first element of that type, or -1.
template <class T>
int findType(T const* array, int32_t count, uint32_t type) {
    // The scan stops at count, so stale elements kept in the spare slots are not found.
    for (int i = 0; i < count; ++i) {
        if (static_cast<uint32_t>(array[i].type()) == type) {
            return i;
        }
    }
    return -1;
}

constexpr auto copyBySet = [](auto& to, auto const& from) { to.set(from); };
// Elements with comparison flags and a status need setEx(); set() would carry over only the base
// record when the array grows.
constexpr auto copyBySetEx = [](auto& to, auto const& from) { to.setEx(from); };

}  // namespace

// ---- ParamList ----------------------------------------------------------------------------------

ParamList::ParamList(ParamList const& src) {
    *this = src;
}

ParamList::~ParamList() {
    // Only the array of pointers is released; the objects they point to belong to someone else.
    delete[] m_list;
}

ParamList& ParamList::operator=(ParamList const& src) {
    if (&src == this) {
        return *this;
    }
    if (src.m_count <= 0) {
        m_count = 0;  // the array stays
        return *this;
    }
    // Allocating before deleting leaves the list unchanged if the allocation throws.
    auto* fresh = new void*[static_cast<size_t>(src.m_count)];
    std::copy(src.m_list, src.m_list + src.m_count, fresh);
    delete[] m_list;
    m_list = fresh;
    m_count = src.m_count;
    return *this;
}

// A size of zero or less is refused with 1 and changes nothing; reset() is the way to empty the
// list.
int ParamList::resize(int n) {
    if (n <= 0) {
        return 1;
    }
    // The trailing parentheses null the new slots, so entries beyond the copied ones read as null
    // pointers. When shrinking, the tail is dropped.
    auto* fresh = new void*[static_cast<size_t>(n)]();
    std::copy(m_list, m_list + std::min(m_count, n), fresh);
    delete[] m_list;
    m_list = fresh;
    m_count = n;
    return 0;
}

int ParamList::add(void* p) {
    resize(m_count + 1);
    // resize() has already raised m_count, so the new entry is at m_count - 1. Each add
    // reallocates the array.
    m_list[m_count - 1] = p;
    return 0;
}

void ParamList::reset() {
    delete[] m_list;
    m_list = nullptr;
    m_count = 0;
}

// ---- TextFieldSource ----------------------------------------------------------------------------

TextFieldSource::TextFieldSource() {
    zeroize();
}

TextFieldSource::TextFieldSource(TextFieldSource const& src) {
    // set() begins with reset(), which deletes m_data, so the members must hold null pointers
    // before it runs.
    zeroize();
    set(src);
}

TextFieldSource::~TextFieldSource() {
    // The related-field array is released by the destructor of m_related, not here.
    free();
}

TextFieldSource& TextFieldSource::operator=(TextFieldSource const& src) {
    set(src);
    return *this;
}

// Pointers are overwritten without being freed. It fits a new object, or one whose text and
// related list have just been released, as in reset().
void TextFieldSource::zeroize() {
    m_type = m_comparison = m_verification = m_priority = m_length = 0;
    m_data = nullptr;
    m_container = nullptr;
    // Dropped, not freed: the bytes of the list are overwritten as the object's are.
    new (&m_related) ParamList();
    std::fill(std::begin(m_reserved), std::end(m_reserved), 0);
}

// The length is not touched; reset() clears it through zeroize().
void TextFieldSource::free() {
    delete[] m_data;
    m_data = nullptr;
}

void TextFieldSource::reset() {
    free();
    // The related-field array goes as well, or zeroing the object would lose it.
    m_related.reset();
    zeroize();
}

int TextFieldSource::set(TextFieldSource const& src) {
    // Without this test, reset() would destroy the values about to be copied.
    if (&src == this) {
        return 0;
    }
    reset();
    m_type = src.m_type;
    m_comparison = src.m_comparison;
    m_verification = src.m_verification;
    m_priority = src.m_priority;
    // The container is shared: both objects then point to the same one. The related list below
    // gets its own array, though its entries are shared as well.
    m_container = src.m_container;
    m_related = src.m_related;
    std::copy(std::begin(src.m_reserved), std::end(src.m_reserved), m_reserved);
    // Text and length travel together: a source lacking either leaves the copy with a null text
    // and length 0.
    if (src.m_length != 0 && src.m_data != nullptr) {
        m_data = copyText(src.m_data, static_cast<size_t>(src.m_length));
        m_length = src.m_length;
    }
    return 0;
}

int TextFieldSource::setType(eTextFieldSourceTypes type) {
    m_type = type;
    return 0;
}

int TextFieldSource::setComparison(int value) {
    m_comparison = value;
    return 0;
}

int TextFieldSource::setVerification(int value) {
    m_verification = value;
    return 0;
}

int TextFieldSource::setPriority(int value) {
    m_priority = value;
    return 0;
}

int TextFieldSource::setContainerPoiner(void* container) {
    // The pointer is borrowed; neither reset() nor the destructor deletes it, so the container
    // must outlive its use here.
    m_container = container;
    return 0;
}

int TextFieldSource::setRelatedFields(ParamList const& list) {
    m_related = list;
    return 0;
}

int TextFieldSource::setData(char const* text, int len) {
    // A refused call returns 1 and keeps the previous text, so an empty value cannot be used to
    // clear it.
    if (len <= 0 || text == nullptr) {
        return 1;
    }
    // Copying before deleting lets text point into the current m_data, and keeps the old value if
    // the allocation throws.
    char* copy = copyText(text, static_cast<size_t>(len));
    delete[] m_data;
    m_data = copy;
    // The stored length leaves out the terminator: "ABC" with len 3 occupies 4 bytes and stores 3.
    m_length = len;
    return 0;
}

// ---- TextField ----------------------------------------------------------------------------------

TextField::TextField() {
    zero();
}

TextField::TextField(TextField const& src) {
    // The source array must be null before set(), whose reset() deletes it.
    zero();
    set(src);
}

TextField::~TextField() {
    // Deleting the array runs each source's destructor, which frees its text.
    delete[] m_sources;
}

TextField& TextField::operator=(TextField const& src) {
    set(src);
    return *this;
}

void TextField::zero() {
    m_type = m_checkResult = m_count = 0;
    m_sources = nullptr;
    std::fill(std::begin(m_reserved), std::end(m_reserved), 0);
}

int TextField::reset() {
    // The sources are really freed here, unlike in the list wrappers, whose reset() only drops the
    // count.
    delete[] m_sources;
    zero();
    return 0;
}

int TextField::resize(int n) {
    // A new array is made even when shrinking, and n <= 0 leaves none. Any TextFieldSource pointer
    // obtained earlier becomes invalid.
    TextFieldSource* fresh = n > 0 ? new TextFieldSource[static_cast<size_t>(n)] : nullptr;
    try {
        for (int i = 0; i < std::min(m_count, n); ++i) {
            fresh[i].set(m_sources[i]);
        }
    } catch (...) {
        // If copying a text runs out of memory, the half-filled array is dropped and the field
        // keeps its old sources.
        delete[] fresh;
        throw;
    }
    delete[] m_sources;
    m_sources = fresh;
    m_count = std::max(n, 0);
    return 0;
}

TextFieldSource* TextField::add() {
    resize(m_count + 1);
    // The pointer holds only until the next add(), resize(), set() or reset() of this field.
    return &m_sources[m_count - 1];
}

TextFieldSource* TextField::add(TextFieldSource const& s) {
    const TextFieldSource copy(s);  // `s` may be one of this field's own sources
    TextFieldSource* slot = add();
    slot->set(copy);
    return slot;
}

int TextField::set(TextField const& src) {
    if (&src == this) {
        return 0;
    }
    reset();
    m_type = src.m_type;
    m_checkResult = src.m_checkResult;
    std::copy(std::begin(src.m_reserved), std::end(src.m_reserved), m_reserved);
    // After reset() the count is 0, so this only allocates default sources; the loop then fills
    // them with deep copies.
    resize(src.m_count);
    for (int i = 0; i < src.m_count; ++i) {
        m_sources[i].set(src.m_sources[i]);
    }
    return 0;
}

int TextField::setType(int type) {
    m_type = type;
    return 0;
}

int TextField::setCheckResult(int result) {
    m_checkResult = result;
    return 0;
}

int TextField::find(uint32_t sourceType) const {
    for (int i = 0; i < m_count; ++i) {
        if (static_cast<uint32_t>(m_sources[i].type()) == sourceType) {
            return i;
        }
    }
    return -1;
}

// ---- VerifiedFieldMap ---------------------------------------------------------------------------

VerifiedFieldMap::VerifiedFieldMap() : TVerifiedFieldMap() {}

// The base record is value-initialised so its text pointers are null when set() calls free() on
// them.
VerifiedFieldMap::VerifiedFieldMap(VerifiedFieldMap const& src) : TVerifiedFieldMap() {
    set(src);
}

VerifiedFieldMap::~VerifiedFieldMap() {
    free();
}

VerifiedFieldMap& VerifiedFieldMap::operator=(VerifiedFieldMap const& src) {
    set(src);
    return *this;
}

void VerifiedFieldMap::zeroize() {
    // The cast confines the clearing to the packed record, leaving members added by a derived
    // class untouched. Text pointers are lost here, so they must be freed beforehand.
    std::memset(static_cast<TVerifiedFieldMap*>(this), 0, sizeof(TVerifiedFieldMap));
}

void VerifiedFieldMap::free() {
    delete[] Field_MRZ;
    delete[] Field_RFID;
    delete[] Field_Visual;
    delete[] Field_Barcode;
    // Besides clearing the type and matrix, this nulls the four pointers, so a second free()
    // deletes nothing.
    zeroize();
}

void VerifiedFieldMap::reset() {
    // On an extended map this leaves the in-comparison flags and the status as they were;
    // fullReset() restores those too.
    free();
}

int VerifiedFieldMap::setType(int type) {
    FieldType = static_cast<uint32_t>(type);
    return 0;
}

// Returns the record's own buffer, not a copy: it is null when no text is set, and becomes invalid
// once the field is replaced or the map reset.
char* VerifiedFieldMap::text(int source) const {
    switch (source) {
        case mrz:
            return Field_MRZ;
        case chip:
            return Field_RFID;
        case visual:
            return Field_Visual;
        case barcode:
            return Field_Barcode;
        default:
            return nullptr;
    }
}

int VerifiedFieldMap::setField(int source, char const* text, int len) {
    if (len <= 0 || text == nullptr) {
        return 1;
    }
    if (sourceIndex(source) < 0) {
        return 0;  // names no source: the copy would be discarded
    }
    // The copy comes before the delete, so the new text may be the very one stored now.
    char* copy = copyText(text, static_cast<size_t>(len));
    // The explicit this-> is needed because the parameter text hides the method of that name.
    delete[] this->text(source);
    store(*this, source, copy);
    return 0;
}

int VerifiedFieldMap::setParam(int source, eZAVO_FieldVerificationResult v) {
    const int index = sourceIndex(source);
    if (index >= 0) {
        // Only the low byte of the result is kept. For source 17 it goes to Matrix[2].
        Matrix[index] = static_cast<uint8_t>(v & 0xFF);
    }
    return 0;
}

int VerifiedFieldMap::getParam(int source) const {
    const int index = sourceIndex(source);
    // A zero can mean either an unknown source or a byte not yet set.
    return index < 0 ? 0 : Matrix[index];
}

int VerifiedFieldMap::set(VerifiedFieldMap const& src) {
    if (&src == this) {
        return 0;
    }
    free();
    FieldType = src.FieldType;
    // The matrix and the two bytes behind it.
    std::memcpy(reinterpret_cast<unsigned char*>(static_cast<TVerifiedFieldMap*>(this)) +
                    offsetof(TVerifiedFieldMap, Matrix),
                reinterpret_cast<unsigned char const*>(static_cast<TVerifiedFieldMap const*>(&src)) +
                    offsetof(TVerifiedFieldMap, Matrix),
                sizeof(TVerifiedFieldMap) - offsetof(TVerifiedFieldMap, Matrix));
    // Each text is duplicated so both records can free their own. Its length is measured up to the
    // first zero byte, and sources without text stay null after free().
    for (int source : {mrz, chip, visual, barcode}) {
        char const* value = src.text(source);
        if (value != nullptr) {
            store(*this, source, copyText(value, std::strlen(value)));
        }
    }
    return 0;
}

// ---- VerifiedFieldMapEx -------------------------------------------------------------------------

VerifiedFieldMapEx::VerifiedFieldMapEx() : m_inComparison{1, 1, 1, 1}, m_status(0) {}

// Delegating to the default constructor gives the flags and status defined values before the copy.
VerifiedFieldMapEx::VerifiedFieldMapEx(VerifiedFieldMapEx const& src) : VerifiedFieldMapEx() {
    setEx(src);
}

VerifiedFieldMapEx& VerifiedFieldMapEx::operator=(VerifiedFieldMapEx const& src) {
    setEx(src);
    return *this;
}

void VerifiedFieldMapEx::fullReset() {
    free();
    // Back to the constructor's state, in which all four sources take part in comparison.
    std::fill(std::begin(m_inComparison), std::end(m_inComparison), 1);
    m_status = 0;
}

// Adds the flags and status to what set() copies; calling set() alone would leave the target's own
// values in place.
int VerifiedFieldMapEx::setEx(VerifiedFieldMapEx const& src) {
    if (&src == this) {
        return 0;
    }
    set(src);
    std::copy(std::begin(src.m_inComparison), std::end(src.m_inComparison), m_inComparison);
    m_status = src.m_status;
    return 0;
}

int VerifiedFieldMapEx::setInComparison(int source, eInComparison v) {
    const int index = sourceIndex(source);
    if (index >= 0) {
        m_inComparison[index] = static_cast<uint8_t>(v);
    }
    return 0;
}

int VerifiedFieldMapEx::getInComparison(int source) const {
    const int index = sourceIndex(source);
    return index < 0 ? 0 : m_inComparison[index];
}

std::string VerifiedFieldMapEx::getResult(int source) const {
    char const* value = text(source);
    // A missing text becomes an empty string, because building std::string from a null pointer is
    // not allowed.
    return value == nullptr ? std::string() : std::string(value);
}

int VerifiedFieldMapEx::setComparisonStatus(int a, int b, eCompareStatus s) {
    const int index = pairIndex(a, b);
    if (index < 0) {
        return 0;
    }
    // The status from before the call is returned, whether or not it changes. With 2 stored,
    // passing 1 keeps 2 and passing 3 stores 3; both calls return 2. An unknown pair returns 0.
    const int previous = Matrix[index];
    unsigned char status = Matrix[index];
    setWorthStatus(status, s);
    Matrix[index] = status;
    return previous;
}

int VerifiedFieldMapEx::setSameComparisonStatus(VerifiedFieldMapEx const& src) {
    // Bytes 4 to 9 are the pair results; the per-source bytes 0 to 3 are left alone. A non-zero
    // source byte replaces the target even if it is lower, unlike setComparisonStatus(), and a
    // zero one changes nothing.
    for (int i = 4; i < 10; ++i) {
        if (src.Matrix[i] != 0) {
            Matrix[i] = src.Matrix[i];
        }
    }
    return 0;
}

// The status only rises, so the highest value seen for a pair survives whatever the order of the
// calls.
void setWorthStatus(unsigned char& status, eCompareStatus s) {
    if (static_cast<int>(s) > static_cast<int>(status)) {
        status = static_cast<unsigned char>(s);
    }
}

// ---- IncorrectFields ----------------------------------------------------------------------------

IncorrectFields::IncorrectFields(IncorrectFields const& src) {
    set(src);
}

IncorrectFields::~IncorrectFields() {
    // The TextField objects are not owned; only the pointer array goes.
    delete[] m_list;
}

IncorrectFields& IncorrectFields::operator=(IncorrectFields const& src) {
    set(src);
    return *this;
}

int IncorrectFields::reset() {
    // The array and the collected result bits are kept; only the entries are forgotten.
    m_count = 0;
    return 0;
}

int IncorrectFields::resize(int n) {
    // Slots beyond the copied ones are null, which is why find() tests each pointer before using
    // it.
    TextField** fresh = n > 0 ? new TextField*[static_cast<size_t>(n)]() : nullptr;
    std::copy(m_list, m_list + std::min(m_count, std::max(n, 0)), fresh);
    delete[] m_list;
    m_list = fresh;
    m_count = std::max(n, 0);
    return 0;
}

int IncorrectFields::add(TextField* f, int errors) {
    resize(m_count + 1);
    m_list[m_count - 1] = f;
    // Error bits accumulate over the calls: 1 followed by 4 gives 5. setResult() replaces them
    // instead.
    m_result |= errors;
    return 0;
}

int IncorrectFields::setResult(int result) {
    m_result = result;
    return result;
}

int IncorrectFields::find(int type) const {
    for (int i = 0; i < m_count; ++i) {
        if (m_list[i] != nullptr && m_list[i]->type() == type) {
            return i;
        }
    }
    return -1;
}

int IncorrectFields::set(IncorrectFields const& src) {
    if (&src == this) {
        return 0;
    }
    TextField** fresh = src.m_count > 0 ? new TextField*[static_cast<size_t>(src.m_count)] : nullptr;
    // The entries are copied as pointers, so both lists refer to the same fields, which must
    // outlive them.
    std::copy(src.m_list, src.m_list + src.m_count, fresh);
    delete[] m_list;
    m_list = fresh;
    m_count = src.m_count;
    m_result = src.m_result;
    return 0;
}

// ---- IncorrectFieldsList ------------------------------------------------------------------------

IncorrectFieldsList::~IncorrectFieldsList() {
    delete[] m_array;
}

int IncorrectFieldsList::reset() {
    m_count = 0;
    return 0;
}

int IncorrectFieldsList::reserve(int n) {
    reserveSlots(m_array, m_capacity, m_count, n, copyBySet);
    return 0;
}

int IncorrectFieldsList::resize(int n) {
    // A negative n reserves nothing and becomes a count of 0. Raising the count within the
    // capacity exposes slots with their earlier contents.
    reserve(n);
    m_count = std::max(n, 0);
    return 0;
}

IncorrectFields* IncorrectFieldsList::add() {
    IncorrectFields* slot = appendSlot(m_array, m_capacity, m_count, copyBySet);
    slot->resize(0);
    return slot;
}

int IncorrectFieldsList::add(IncorrectFields const& f) {
    appendCopy(m_array, m_capacity, m_count, f, copyBySet);
    return 0;
}

// ---- ListTextField ------------------------------------------------------------------------------

ListTextField::~ListTextField() {
    delete[] m_array;
}

ListTextField& ListTextField::operator=(ListTextField const& src) {
    set(src);
    return *this;
}

int ListTextField::reset() {
    m_count = 0;
    return 0;
}

int ListTextField::reserve(int n) {
    reserveSlots(m_array, m_capacity, m_count, n, copyBySet);
    return 0;
}

int ListTextField::resize(int n) {
    reserve(n);
    m_count = std::max(n, 0);
    return 0;
}

TextField* ListTextField::add() {
    TextField* slot = appendSlot(m_array, m_capacity, m_count, copyBySet);
    // A reused slot may still own the sources of a field dropped by reset(); they are freed here.
    slot->reset();
    return slot;
}

int ListTextField::add(TextField const& f) {
    appendCopy(m_array, m_capacity, m_count, f, copyBySet);
    return 0;
}

int ListTextField::find(uint32_t type) const {
    return findType(m_array, m_count, type);
}

// Finds the field or creates it, so the result is not null. The pointer is invalid once the list
// grows.
TextField* ListTextField::getField(uint32_t type) {
    const int at = find(type);
    if (at >= 0) {
        return &m_array[at];
    }
    TextField* field = add();
    field->setType(static_cast<int>(type));
    return field;
}

int ListTextField::set(ListTextField const& src) {
    if (&src == this) {
        return 0;
    }
    // With the count at 0, reserve() does not copy old elements that are about to be overwritten.
    m_count = 0;
    reserve(src.m_count);
    m_count = src.m_count;
    for (int i = 0; i < src.m_count; ++i) {
        m_array[i].set(src.m_array[i]);
    }
    return 0;
}

// ---- ListVerifiedFields -------------------------------------------------------------------------

ListVerifiedFields::~ListVerifiedFields() {
    // The loop runs to the capacity, not the count, since slots past the count can still hold
    // texts. They must be freed by hand because the array is of plain records, whose deletion
    // frees no texts.
    for (int i = 0; i < m_capacity; ++i) {
        static_cast<VerifiedFieldMap&>(m_maps[i]).reset();
    }
    delete[] m_maps;
    delete[] m_dateFormat;
}

int ListVerifiedFields::reset() {
    m_count = 0;
    return 0;
}

int ListVerifiedFields::setDateFormat(std::string const& format) {
    // An empty format keeps the current one rather than clearing it.
    if (format.empty()) {
        return 0;
    }
    char* copy = copyText(format.data(), format.size());
    delete[] m_dateFormat;
    m_dateFormat = copy;
    return 0;
}

// Expects n to be at least the current capacity, as the copy below takes all old slots.
void ListVerifiedFields::grow(int n) {
    auto* fresh = new TVerifiedFieldMap[static_cast<size_t>(n)]();
    // Every old slot moves, also those past the count that still hold texts.
    if (m_capacity > 0) {
        // Copying the bytes hands the text pointers to the new records. Deleting the old array
        // afterwards frees only the records, so each text still has one owner.
        std::memcpy(static_cast<void*>(fresh), m_maps,
                    sizeof(TVerifiedFieldMap) * static_cast<size_t>(m_capacity));
    }
    delete[] m_maps;
    m_maps = fresh;
    m_capacity = n;
    // The date format stays: growing the records must not lose it.
}

int ListVerifiedFields::reserve(int n) {
    if (n > m_capacity) {
        grow(n);
    }
    return 0;
}

int ListVerifiedFields::resize(int n) {
    reserve(n);
    m_count = std::max(n, 0);
    return 0;
}

VerifiedFieldMap* ListVerifiedFields::add() {
    if (m_count >= m_capacity) {
        grow(m_count + 1);
    }
    VerifiedFieldMap& slot = (*this)[m_count];
    ++m_count;
    // Frees any texts the slot kept from before an earlier reset() and zeroes its type and matrix.
    slot.reset();
    return &slot;
}

int ListVerifiedFields::add(VerifiedFieldMap const& m) {
    if (m_count >= m_capacity) {
        grow(doubled(m_capacity));
    }
    VerifiedFieldMap& slot = (*this)[m_count];
    if (&slot != &m) {
        slot.reset();
        std::memcpy(static_cast<void*>(static_cast<TVerifiedFieldMap*>(&slot)),
                    static_cast<TVerifiedFieldMap const*>(&m), sizeof(TVerifiedFieldMap));
    }
    ++m_count;
    return 0;
}

int ListVerifiedFields::find(uint32_t type) const {
    for (int i = 0; i < m_count; ++i) {
        if (m_maps[i].FieldType == type) {
            return i;
        }
    }
    return -1;
}

// ---- ListVerifiedFieldsEx -----------------------------------------------------------------------

ListVerifiedFieldsEx::~ListVerifiedFieldsEx() {
    delete[] m_array;
}

int ListVerifiedFieldsEx::reset() {
    m_count = 0;
    return 0;
}

int ListVerifiedFieldsEx::reserve(int n) {
    reserveSlots(m_array, m_capacity, m_count, n, copyBySetEx);
    return 0;
}

int ListVerifiedFieldsEx::resize(int n) {
    reserve(n);
    m_count = std::max(n, 0);
    return 0;
}

VerifiedFieldMapEx* ListVerifiedFieldsEx::add() {
    VerifiedFieldMapEx* slot = appendSlot(m_array, m_capacity, m_count, copyBySetEx);
    slot->reset();
    return slot;
}

int ListVerifiedFieldsEx::add(VerifiedFieldMapEx const& m) {
    appendCopy(m_array, m_capacity, m_count, m, copyBySetEx);
    return 0;
}

int ListVerifiedFieldsEx::find(uint32_t type) const {
    return findType(m_array, m_count, type);
}

VerifiedFieldMapEx* ListVerifiedFieldsEx::getField(uint32_t type) {
    const int at = find(type);
    // A type whose first part is 50 gets a new entry on each call, so several entries of it can
    // stand side by side; for other types the existing entry is reused.
    if (at >= 0 && common::field::splitFullFieldType(static_cast<int>(type)).first != repeatedFieldType) {
        return &m_array[at];
    }
    VerifiedFieldMapEx* map = add();
    map->setType(static_cast<int>(type));
    return map;
}

int ListVerifiedFieldsEx::initListVerifiedFields(ListVerifiedFields& out, std::string const& dateFormat) {
    out.m_count = 0;
    // Old records are not moved to the larger array, as all of them would be overwritten. Their
    // texts are freed first, over the full capacity.
    if (out.m_capacity < m_count) {
        for (int i = 0; i < out.m_capacity; ++i) {
            out[i].reset();
        }
        delete[] out.m_maps;
        out.m_maps = new TVerifiedFieldMap[static_cast<size_t>(m_count)]();
        out.m_capacity = m_count;
        // The date format stays unless a new one is given below.
    }
    out.m_count = m_count;
    for (int i = 0; i < m_count; ++i) {
        // Only the base record goes across: set() frees the slot's old texts and copies the new
        // ones, while the in-comparison flags and status stay behind. The two lists can then be
        // changed or destroyed independently.
        out[i].set(m_array[i]);
    }
    out.setDateFormat(dateFormat);
    return 0;
}

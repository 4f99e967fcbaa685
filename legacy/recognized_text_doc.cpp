// The recognised-text list: an array allocation of text-field wrappers whose every slot the list
// destroys, growth by doubling with deep copies, and the older JSON entry points.
#include "legacy/recognized_text_doc.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "common/container/fields/field_types.h"

// Keeps recognised fields in one heap array, where nFields counts the used slots and m_capacity
// all of them. New fields come through add, which takes the next free slot and has reserve
// reallocate when none is left, so field pointers obtained earlier stop being valid at that
// moment. reset and remove clear a slot before it leaves the count, and fresh slots start empty,
// so add hands out a slot without clearing it. Lookups scan from the front and return the first
// match.
CRecognizedTextDoc::CRecognizedTextDoc() : TDocVisualExtendedInfo(), m_capacity(0) {}

CRecognizedTextDoc::~CRecognizedTextDoc() {
    destroyArray();
}

void CRecognizedTextDoc::destroyArray() {
    // The typed pointer matters: through it delete[] runs the wrapper's destructor, which frees
    // each slot's text, mask and lines.
    delete[] getPList();
    pArrayFields = nullptr;
    nFields = 0;
    m_capacity = 0;
}

CRecognizedTextDoc& CRecognizedTextDoc::operator=(CRecognizedTextDoc const& src) {
    set(&src);
    return *this;
}

int CRecognizedTextDoc::resize(int n) {
    destroyArray();
    if (n > 0) {
        pArrayFields = new CRecognizedTextFieldSDK[static_cast<size_t>(n)];
        nFields = static_cast<uint32_t>(n);
        m_capacity = n;
    }
    return 0;
}

int CRecognizedTextDoc::reserve(int n) {
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    auto* fresh = new CRecognizedTextFieldSDK[static_cast<size_t>(n)];
    const int kept = std::min(count(), n);
    // The old array stays untouched until every copy has succeeded, so a throw here leaves the
    // list as it was.
    try {
        for (int i = 0; i < kept; ++i) {
            fresh[i] = *field(i);
        }
    } catch (...) {
        delete[] fresh;
        throw;
    }
    delete[] getPList();
    pArrayFields = fresh;
    nFields = static_cast<uint32_t>(kept);
    m_capacity = n;
    return 0;
}

int CRecognizedTextDoc::reset() {
    for (int i = 0; i < count(); ++i) {
        field(i)->reset();
    }
    // The count drops only after the loop, because field() gives null for an index at or past it.
    nFields = 0;
    return 0;
}

CRecognizedTextFieldSDK* CRecognizedTextDoc::add() {
    if (count() >= m_capacity) {
        // Doubling a capacity of 1073741824 would overflow int, so growth ends with an exception
        // before that.
        if (m_capacity > INT32_MAX / 2) {
            throw std::bad_alloc();
        }
        reserve(m_capacity == 0 ? 1 : m_capacity * 2);
    }
    CRecognizedTextFieldSDK* slot = getPList() + nFields;
    ++nFields;
    return slot;
}

CRecognizedTextFieldSDK* CRecognizedTextDoc::addResult(std::string const& text, int lcid,
                                                       eVisualFieldType type, std::string const& mask) {
    if (text.empty()) {
        return nullptr;
    }
    CRecognizedTextFieldSDK* slot = add();
    slot->set(text, lcid, type);
    // The mask has to follow set, which resets the slot and would wipe it.
    if (!mask.empty()) {
        slot->setMask(mask.c_str());
    }
    return slot;
}

int CRecognizedTextDoc::remove(int i) {
    if (i < 0 || i >= count()) {
        return 1;
    }
    // With 4 fields and i = 1, field 2 is copied to 1 and field 3 to 2. Slot 3 is then reset
    // before the decrement, since field() returns null past the count.
    for (int j = i; j + 1 < count(); ++j) {
        *field(j) = *field(j + 1);
    }
    field(count() - 1)->reset();
    --nFields;
    return 0;
}

int CRecognizedTextDoc::count(eVisualFieldType type) const {
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        if (field(i)->getType() == static_cast<int>(type)) {
            ++n;
        }
    }
    return n;
}

CRecognizedTextFieldSDK* CRecognizedTextDoc::field(int i) const {
    if (i < 0 || i >= count() || pArrayFields == nullptr) {
        return nullptr;
    }
    return getPList() + i;
}

CRecognizedTextFieldSDK* CRecognizedTextDoc::at(int i) const {
    if (pArrayFields == nullptr) {
        return nullptr;
    }
    return (i < 0 || i >= count()) ? getPList() : getPList() + i;
}

// Type and language are compared together: type 8 with language 1033 is stored as 67698696, so a
// search for plain 8 misses it, while getPos(type) finds it.
CRecognizedTextFieldSDK* CRecognizedTextDoc::find(eVisualFieldType full) const {
    for (int i = 0; i < count(); ++i) {
        if (field(i)->getTypeFull() == static_cast<int>(full)) {
            return field(i);
        }
    }
    return nullptr;
}

CRecognizedTextFieldSDK* CRecognizedTextDoc::find(eVisualFieldType full, eZAVO_Lights light) const {
    for (int i = 0; i < count(); ++i) {
        if (field(i)->getTypeFull() == static_cast<int>(full) && field(i)->getLightType() == light) {
            return field(i);
        }
    }
    return nullptr;
}

int CRecognizedTextDoc::getPos(eVisualFieldType type) const {
    for (int i = 0; i < count(); ++i) {
        if (field(i)->getType() == static_cast<int>(type)) {
            return i;
        }
    }
    return -1;
}

int CRecognizedTextDoc::getPos(eVisualFieldType type, eLcids lcid) const {
    const int full = common::field::getFullFieldType(type, lcid);
    for (int i = 0; i < count(); ++i) {
        if (field(i)->getTypeFull() == full) {
            return i;
        }
    }
    return -1;
}

int CRecognizedTextDoc::set(CRecognizedTextDoc const* src) {
    // Copying from itself must stop here, since resize destroys the fields about to be read. A
    // null source leaves the list unchanged.
    if (src == nullptr || src == this) {
        return 0;
    }
    resize(src->count());
    for (int i = 0; i < src->count(); ++i) {
        *field(i) = *src->field(i);
    }
    return 0;
}

std::string ToJson(CRecognizedTextDoc& /*doc*/) {
    throw std::runtime_error("NOT IMPLEMENTED: ToJson()");
}

std::string ToJsonString(CRecognizedTextDoc& /*doc*/) {
    return {};
}

std::string StringToJson(std::string& /*text*/, CRecognizedTextDoc& /*doc*/) {
    return {};
}

// Definitions of the array reader templates. Include this only in a source file that makes
// explicit instances, after the element type's FromJson is declared, so that the element reader
// is found where the template is defined.
#pragma once

#include <cstring>
#include <new>

#include "common/container/json/json_arrays.h"

namespace common::container::json {

namespace arrays_detail {

// The common head; the member when it is an array, else null.
inline rapidjson::Value* arrayMember(rapidjson::Value& object, const char* name) {
    // A missing member comes back from GetMember as a null value, so it fails the array test just
    // like a member of the wrong type. The returned pointer is valid only while `object` is
    // unchanged.
    rapidjson::Value& member = GetMember(object, name);
    return member.IsArray() ? &member : nullptr;
}

inline bool usable(rapidjson::Value& object, const char* name) {
    // The order matters: MemberCount may be called only on an object. The null test on `name` must
    // come before GetMember, which builds a std::string from it.
    return object.IsObject() && object.MemberCount() != 0 && name != nullptr;
}

// Stores a pointer into a field that may sit at a 4-byte offset of a record packed to 4 bytes.
template <class T>
void storePointer(T** out, T* value) {
    std::memcpy(out, &value, sizeof(value));
}

template <class T>
void readAll(rapidjson::Value& array, T** out) {
    const rapidjson::SizeType length = array.Size();
    if (length == 0) {
        return;
    }
    T* entries = new T[length]();
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        // An element its reader rejects is not skipped; its entry keeps the zero fill, so entry i
        // still belongs to JSON element i.
        FromJson(array[i], entries[i]);
    }
    // Stored only once the array is filled. A pointer already held in `out` is overwritten without
    // being released.
    storePointer(out, entries);
}

}  // namespace arrays_detail

template <class T>
bool ArrayFromJson(rapidjson::Value& object, T** out, const char* name) {
    if (!arrays_detail::usable(object, name) || out == nullptr) {
        return false;
    }
    rapidjson::Value* array = arrays_detail::arrayMember(object, name);
    if (array == nullptr) {
        arrays_detail::storePointer<T>(out, nullptr);
        return false;
    }
    arrays_detail::readAll(*array, out);
    return true;
}

template <class T>
bool ArrayFromJson(rapidjson::Value& object, T** out, uint32_t* count, const char* name) {
    if (!arrays_detail::usable(object, name) || out == nullptr || count == nullptr) {
        return false;
    }
    rapidjson::Value* array = arrays_detail::arrayMember(object, name);
    if (array == nullptr) {
        arrays_detail::storePointer<T>(out, nullptr);
        return false;
    }
    *count = array->Size();
    // An empty JSON array gives a count of 0 and true but leaves the old pointer in `out`, so
    // callers must go by the count or null the pointer beforehand.
    arrays_detail::readAll(*array, out);
    return true;
}

template <class T>
bool ArrayFromJson(rapidjson::Value& object, T* buffer, uint32_t capacity, const char* name) {
    if (!arrays_detail::usable(object, name) || buffer == nullptr) {
        return false;
    }
    rapidjson::Value* array = arrays_detail::arrayMember(object, name);
    if (array == nullptr) {
        return false;
    }
    // `buffer` must have room for `capacity` elements. With a capacity of 4, an array of 6 fills
    // all four entries, and an array of 2 writes only entries 0 and 1.
    const rapidjson::SizeType length = array->Size() < capacity ? array->Size() : capacity;
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        FromJson((*array)[i], buffer[i]);
    }
    return true;
}

template <class T>
bool ArrayFromJson(rapidjson::Value& object, std::vector<T>& out, const char* name) {
    // Cleared before the checks, so a failed read leaves an empty vector and not the previous
    // content.
    out.clear();
    if (!arrays_detail::usable(object, name)) {
        return false;
    }
    rapidjson::Value* array = arrays_detail::arrayMember(object, name);
    if (array == nullptr) {
        return false;
    }
    out.reserve(array->Size());
    for (rapidjson::Value& element : array->GetArray()) {
        // A fresh entry for each element keeps a rejected one at its zero value instead of
        // repeating its predecessor.
        T entry{};
        FromJson(element, entry);
        out.push_back(std::move(entry));
    }
    return true;
}

template <class T>
bool PtrArrayFromJson(rapidjson::Value& object, T** slots, uint32_t slotCount, const char* name) {
    if (!arrays_detail::usable(object, name) || slots == nullptr) {
        return false;
    }
    rapidjson::Value* array = arrays_detail::arrayMember(object, name);
    if (array == nullptr) {
        // With no slots there is not even a first one to write to.
        if (slotCount != 0) {
            slots[0] = nullptr;
        }
        return false;
    }
    const rapidjson::SizeType length = array->Size() < slotCount ? array->Size() : slotCount;
    for (rapidjson::SizeType i = 0; i < length; ++i) {
        // Each slot owns a record that has to be released with delete. Slots past `length` are not
        // written, so the caller must have nulled them before the call.
        slots[i] = new T();
        FromJson((*array)[i], *slots[i]);
    }
    return true;
}

template <class E>
bool EnumFromJson(rapidjson::Value& object, E& out, const char* name) {
    if (!arrays_detail::usable(object, name)) {
        return false;
    }
    const rapidjson::Value& member = GetMember(object, name);
    if (member.IsUint64()) {
        // The cast drops the upper half: 4294967298 is stored as 2. A negative or fractional
        // number never gets here and leaves `out` unchanged.
        out = static_cast<E>(static_cast<uint32_t>(member.GetUint64()));
    }
    return false;
}

template <class T>
bool StructFromJson(rapidjson::Value& object, T& out, const char* name) {
    if (!arrays_detail::usable(object, name)) {
        return false;
    }
    rapidjson::Value& member = GetMember(object, name);
    if (!member.IsObject()) {
        return false;
    }
    // The record reader's own result is dropped; true says only that the member was an object.
    FromJson(member, out);
    return true;
}

}  // namespace common::container::json

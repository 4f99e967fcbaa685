// The rules every Duplicate/Delete pair of the result records follows, the copy of a C string
// they share, and the templates that carry the rules out for each record family. Records are
// allocated with plain new, arrays, strings and byte blocks with array new, always zero-filled
// first; what is copied here is released here.
//
// - Reference copy `T* Duplicate(T* src, T& dst)`: a null src leaves dst untouched; otherwise
//   what dst owns is released first, then every member is copied and every owned block
//   duplicated. Returns &dst.
// - Top-level records (container payloads): `T* Duplicate(T* src, T* dst)` returns dst for a
//   null src; otherwise a given dst is released and freed, and a new zero-filled record with
//   the copy is returned. `T* Delete(T*)` releases everything, frees the record, returns null.
// - Element records (inside arrays of other records): the pointer copy reuses a given dst
//   (released in place) or makes a new zero-filled record. `Delete(T&)` and `Delete(T*)`
//   release what the record owns, zero those members and return the record, never freeing it.
// - All of them accept null records.
// - A count stays as it is when its array is missing, so every walk over a counted array takes
//   walkCount(): no entries without an array or for a count below 1.
//
// The templates below take two functions of the record family: `copyMembers(src, fresh)`, which
// fills a zero-filled record with a deep copy of src, and `release(record)`, which frees what a
// record owns and leaves it safe to release again. A failed copy (std::bad_alloc, or
// std::bad_array_new_length for a negative count) releases what it made before the exception
// goes on, and leaves the target as it was.
//
// Packed records put pointers and counts at 4-aligned offsets, so such members are passed and
// returned by value (`field.list = deleteArray(field.list, field.count, release)`), never by
// reference.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace common::container {

// A new zero-terminated copy (array new) of a string; null for null.
char* Duplicate(char const* text);

// Array delete of a string made by Duplicate; always returns null.
char* Delete(char* text);

// Number of entries of a counted array that may be read: none without the array or for a
// count below 1.
template <class Count, class T>
constexpr size_t walkCount(Count count, T const* array) {
    if (array == nullptr) {
        return 0;
    }
    if constexpr (std::is_signed_v<Count>) {
        if (count < 0) {
            return 0;
        }
    }
    return static_cast<size_t>(count);
}

// As walkCount, for arrays of fixed capacity whose count may claim more.
template <class Count>
constexpr size_t cappedCount(Count count, size_t capacity) {
    if constexpr (std::is_signed_v<Count>) {
        if (count < 0) {
            return 0;
        }
    }
    return static_cast<size_t>(count) < capacity ? static_cast<size_t>(count) : capacity;
}

// A new zero-filled array of `count` entries (an empty one for 0). A negative count throws
// std::bad_array_new_length.
template <class T, class Count>
T* newZeroedArray(Count count) {
    return new T[count]();
}

// Releases the readable entries of a counted array, then deletes the array. Returns null, for
// the caller to store in place of the array.
template <class T, class Count, class Release>
T* deleteArray(T* array, Count count, Release release) {
    for (size_t i = 0, n = walkCount(count, array); i < n; ++i) {
        release(array[i]);
    }
    delete[] array;
    return nullptr;
}

// A new zero-filled array of `count` entries whose first ones receive deep copies of `src`'s
// entries (none for a null src).
template <class T, class Count, class CopyMembers, class Release>
T* copyToNewArray(T const* src, Count count, CopyMembers copyMembers, Release release) {
    T* array = newZeroedArray<T>(count);
    try {
        for (size_t i = 0, n = walkCount(count, src); i < n; ++i) {
            copyMembers(src[i], array[i]);
        }
    } catch (...) {
        deleteArray(array, count, release);
        throw;
    }
    return array;
}

// As copyToNewArray, but null for a null src.
template <class T, class Count, class CopyMembers, class Release>
T* duplicateArray(T const* src, Count count, CopyMembers copyMembers, Release release) {
    return src == nullptr ? nullptr : copyToNewArray(src, count, copyMembers, release);
}

// A new zero-filled array of `count` entries of a record that owns nothing, the first ones
// copied byte for byte from `src` (none for a null src).
template <class T, class Count>
T* copyFlatToNewArray(T const* src, Count count) {
    static_assert(std::is_trivially_copyable_v<T>);
    T* array = newZeroedArray<T>(count);
    if (size_t const n = walkCount(count, src); n != 0) {
        std::memcpy(static_cast<void*>(array), src, n * sizeof(T));
    }
    return array;
}

// As copyFlatToNewArray, but null for a null src.
template <class T, class Count>
T* duplicateFlatArray(T const* src, Count count) {
    return src == nullptr ? nullptr : copyFlatToNewArray(src, count);
}

// A new zero-filled record holding a deep copy of `src`.
template <class T, class CopyMembers, class Release>
T* newCopy(T const& src, CopyMembers copyMembers, Release release) {
    T* copy = new T();
    try {
        copyMembers(src, *copy);
    } catch (...) {
        release(*copy);
        delete copy;
        throw;
    }
    return copy;
}

// Reference copy: the copy is made first, then what `dst` owned is released and the copy takes
// its place, so a failed copy changes nothing and a record copied onto itself stays intact.
template <class T, class CopyMembers, class Release>
T* duplicateInto(T const* src, T& dst, CopyMembers copyMembers, Release release) {
    if (src == nullptr || src == &dst) {
        return &dst;
    }
    T copy = T();
    try {
        copyMembers(*src, copy);
    } catch (...) {
        release(copy);
        throw;
    }
    release(dst);
    dst = copy;
    return &dst;
}

// Pointer copy of an element record: into a given dst, else into a new record.
template <class T, class CopyMembers, class Release>
T* duplicateElement(T const* src, T* dst, CopyMembers copyMembers, Release release) {
    if (src == nullptr) {
        return dst;
    }
    if (dst != nullptr) {
        return duplicateInto(src, *dst, copyMembers, release);
    }
    return newCopy(*src, copyMembers, release);
}

// Copy of a record that owns nothing, written over its target member by member (what the
// copy leaves out stays as it was): into a given dst, else into a new zero-filled record.
// With &dst as the target this is also the reference copy of such records.
template <class T, class CopyOver>
T* duplicateOver(T const* src, T* dst, CopyOver copyOver) {
    if (src == nullptr) {
        return dst;
    }
    T* const target = dst != nullptr ? dst : new T();
    if (src != target) {
        copyOver(*src, *target);
    }
    return target;
}

// The copy of a record that owns nothing: all of it, for duplicateOver and duplicateInto.
template <class T>
void copyWhole(T const& src, T& dst) {
    dst = src;
}

// Release of a record that owns nothing: zero-filled in place and returned (null for null).
template <class T>
T* zeroRecord(T* record) {
    if (record != nullptr) {
        *record = T();
    }
    return record;
}

// Release function of a record that owns nothing, for the templates: zero-fills it.
template <class T>
void zeroWhole(T& record) {
    record = T();
}

// Pointer copy of a top-level record: a new record; a given dst is released and freed.
template <class T, class CopyMembers, class Release>
T* duplicateTopLevel(T const* src, T* dst, CopyMembers copyMembers, Release release) {
    if (src == nullptr) {
        return dst;
    }
    T* copy = newCopy(*src, copyMembers, release);
    if (dst != nullptr) {
        release(*dst);
        delete dst;
    }
    return copy;
}

// Release of an element record (or of a payload that its container frees): what it owns, the
// record kept and returned (null for null).
template <class T, class Release>
T* releaseInPlace(T* record, Release release) {
    if (record != nullptr) {
        release(*record);
    }
    return record;
}

// Release of a top-level record: what it owns, then the record. Returns null.
template <class T, class Release>
T* deleteTopLevel(T* record, Release release) {
    if (record != nullptr) {
        release(*record);
        delete record;
    }
    return nullptr;
}

// A new zero-filled array of `count` pointers in which each non-null entry of `src` gets a new
// deep copy of its record; null entries stay null. Null for a null src.
template <class T, class Count, class CopyMembers, class Release>
T** duplicatePointerArray(T* const* src, Count count, CopyMembers copyMembers, Release release) {
    auto copyEntry = [&](T* const& from, T*& to) {
        if (from != nullptr) {
            to = newCopy(*from, copyMembers, release);
        }
    };
    auto deleteEntry = [&](T*& entry) { entry = deleteTopLevel(entry, release); };
    return duplicateArray(src, count, copyEntry, deleteEntry);
}

// Releases and frees the readable non-null entries of a counted array of pointers, then
// deletes the array. Returns null.
template <class T, class Count, class Release>
T** deletePointerArray(T** array, Count count, Release release) {
    return deleteArray(array, count, [&](T*& entry) { entry = deleteTopLevel(entry, release); });
}

}  // namespace common::container

// The rules every Duplicate/Delete pair of the result records follows, and the copy of a
// C string they share. Records are allocated with plain new, arrays, strings and byte blocks
// with array new, always zero-filled first; what is copied here is released here.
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
#pragma once

namespace common::container {

// A new zero-terminated copy (array new) of a string; null for null.
char* Duplicate(char const* text);

// Array delete of a string made by Duplicate; always returns null.
char* Delete(char* text);

}  // namespace common::container

// The array readers of the result JSON, one template per output form, and the alphabet writer.
// Each element is read by the element type's own FromJson; the instances are made explicitly
// beside those readers (records_<family>_json.cpp), so callers need only these declarations.
#pragma once

#include <cstdint>
#include <vector>

#include "common/container/json/json_layer.h"

struct TAlphabet;

namespace common::container::json {

// The common head of every reader below: false when `object` is not an object with members, when
// `name` is null, or when an output is null. A member that is not an array sets the pointer forms'
// output (the slot form's first slot) to null and gives false.

// Pointer form: a new zero-filled array (array new) of as many elements as the JSON array has,
// element i read into entry i; an empty JSON array allocates nothing and leaves `out` as it was.
template <class T>
bool ArrayFromJson(rapidjson::Value& object, T** out, const char* name);
// Counted form: the pointer form, and the JSON array's length into `count` (left as it was when
// the member is not an array).
template <class T>
bool ArrayFromJson(rapidjson::Value& object, T** out, uint32_t* count, const char* name);
// Fixed-buffer form: the first min(length, capacity) elements into the caller's buffer; the rest
// of the buffer is untouched.
template <class T>
bool ArrayFromJson(rapidjson::Value& object, T* buffer, uint32_t capacity, const char* name);
// Vector form: clears the vector first, then appends one value-initialised element per entry.
template <class T>
bool ArrayFromJson(rapidjson::Value& object, std::vector<T>& out, const char* name);
// Slot form: for each element while a slot is left, a new zero-filled record (single new) in the
// slot of the same index; slots without an element stay null, elements beyond the last slot are
// not read.
template <class T>
bool PtrArrayFromJson(rapidjson::Value& object, T** slots, uint32_t slotCount, const char* name);

// Stores the low 32 bits of a Uint64 member into the enumeration. Always false, stored or not.
template <class E>
bool EnumFromJson(rapidjson::Value& object, E& out, const char* name);
// Reads an object member (also an empty one) with the record's reader: true; otherwise false.
template <class T>
bool StructFromJson(rapidjson::Value& object, T& out, const char* name);

// An array of {"apName", "apValues"} objects, one per record; [] for a null pointer or a count
// below 1.
template <class T, class Count>
rapidjson::Value ArrayToJson(const T* records, Count count, Allocator& allocator);
template <>
rapidjson::Value ArrayToJson<TAlphabet, int>(const TAlphabet* records, int count, Allocator& allocator);

}  // namespace common::container::json

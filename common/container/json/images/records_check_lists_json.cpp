// Pointer lists of checks as JSON. The slot arrays are array allocations of null pointers and each
// element a plain new record, as the container model's release expects.
#include "common/container/json/images/records_check_lists_json.h"

#include <cstdint>

#include "common/container/json/images/records_authenticity_json.h"
#include "common/container/json/json_arrays.h"

namespace common::container::json {

namespace {

// Slack is added to the array length in 64 bits, so the sum cannot overflow for a 32-bit Count or
// array size.
constexpr int64_t kCountSlack = 1024;

// With 3 elements present, a count of 1027 is kept and 1028 drops to 3. The result never exceeds
// `count`, so a value that came from a 32-bit field fits back into it.
int64_t cappedCount(int64_t count, int64_t present) {
    return count > present + kCountSlack ? present : count;
}

// The trailing () sets the slots to null, so those past the read elements can be told from filled
// ones. `count` must not be negative: cast to size_t it would ask for a huge array. A count of 0
// still gives a non-null pointer.
template <class T>
T** newSlots(int64_t count) {
    return new T*[static_cast<size_t>(count)]();
}

// Fills slots 0..min(length, count)-1 with new records read from the array's elements.
template <class T>
void fillSlots(rapidjson::Value& array, T** slots, int64_t count) {
    const int64_t length = array.Size();
    const int64_t read = length < count ? length : count;
    for (int64_t i = 0; i < read; ++i) {
        // The slot takes the record before it is read and the reader's result is ignored, so an
        // element that cannot be read still leaves a non-null record for the list to own.
        slots[i] = new T();
        FromJson(array[static_cast<rapidjson::SizeType>(i)], *slots[i]);
    }
}

}  // namespace

rapidjson::Value ToJson(const TAuthenticityCheckList& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", list.Count, allocator);
    rapidjson::Value results(rapidjson::kArrayType);
    TAuthenticityCheckResult* const* const slots = list.List;
    if (slots != nullptr) {
        for (int32_t i = 0; i < list.Count; ++i) {
            // Count is written unchanged though nulls are skipped: slots A, null, B give Count 3
            // and two elements, which read back as A, B, null.
            if (slots[i] != nullptr) {
                results.PushBack(ToJson(*slots[i], allocator), allocator);
            }
        }
    }
    object.AddMember("List", results, allocator);
    return object;
}

// A rejected value leaves the list untouched. Otherwise the old List pointer is overwritten, not
// released, so the list passed in must not own slots.
bool FromJson(rapidjson::Value& value, TAuthenticityCheckList& list) {
    if (!isFilledObject(value)) {
        return false;
    }
    int32_t count = list.Count;
    int32FromJson(value, count, "Count");
    rapidjson::Value& results = GetMember(value, "List");
    if (!results.IsArray()) {
        // Count is stored as read although List is null, so code that walks the list must test
        // List first, as the writer does.
        list.Count = count;
        list.List = nullptr;
        return true;
    }
    if (count < 0) {
        list.Count = 0;
        list.List = nullptr;
        return true;
    }
    // Count 5 with 2 elements gives 5 slots, the last 3 null; Count 2000 with 2 elements gives 2
    // slots.
    const int64_t slotCount = cappedCount(count, results.Size());
    TAuthenticityCheckResult** const slots = newSlots<TAuthenticityCheckResult>(slotCount);
    fillSlots(results, slots, slotCount);
    list.Count = static_cast<int32_t>(slotCount);
    list.List = slots;
    return true;
}

rapidjson::Value ToJson(const TImageQualityCheckList& list, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("Count", list.Count, allocator);
    object.AddMember("result", list.result, allocator);
    rapidjson::Value checks(rapidjson::kArrayType);
    TImageQualityCheck* const* const slots = list.List;
    if (slots != nullptr) {
        for (uint32_t i = 0; i < list.Count; ++i) {
            // The pointer overload turns a null slot into JSON null, which keeps later checks at
            // their index. On reading, such an element becomes a new record, not a null slot.
            checks.PushBack(ToJson(static_cast<const TImageQualityCheck*>(slots[i]), allocator), allocator);
        }
    }
    object.AddMember("List", checks, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TImageQualityCheckList& list) {
    const bool readable = isFilledObject(value);
    // Taken from an unsigned field, so it needs no test for negative values. It is used as it
    // stands, without a cap, when the value is not readable.
    int64_t count = list.Count;
    rapidjson::Value* checks = nullptr;
    if (readable) {
        uint32_t read = list.Count;
        uintFromJson(value, read, "Count");
        uint32_t result = list.result;
        EnumFromJson<uint32_t>(value, result, "result");
        list.result = result;
        rapidjson::Value& member = GetMember(value, "List");
        checks = member.IsArray() ? &member : nullptr;
        // Without an array the cap works against 0: a Count of 1024 still gives 1024 null slots,
        // 1025 gives none.
        count = cappedCount(read, checks != nullptr ? checks->Size() : 0);
    }
    TImageQualityCheck** const slots = newSlots<TImageQualityCheck>(count);
    if (checks != nullptr) {
        fillSlots(*checks, slots, count);
    }
    list.Count = static_cast<uint32_t>(count);
    list.List = slots;
    return true;
}

}  // namespace common::container::json

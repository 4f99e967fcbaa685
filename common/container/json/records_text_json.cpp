// Recognised text as JSON. Line and field counts come from outside and size allocations, so they
// are held to the JSON arrays they describe; pointer members of the packed records go through
// aligned locals.
#include "common/container/json/records_text_json.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/container/json/json_arrays_impl.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_text.h"

namespace common::container::json {

// Carries recognised text through nested records: an info holds fields, a field holds lines, a
// line holds symbols and a symbol holds candidates. Each writer or reader calls the one for the
// next level down. The readers allocate the field, line and symbol arrays and the texts, and hand
// them to the record through its pointers; nothing here frees them afterwards, and no record is
// cleared on entry. New field and line entries are zeroed before they are filled, so an entry that
// fails to read remains blank in its place.
template bool ArrayFromJson<TSymbolResult>(rapidjson::Value&, TSymbolResult**, uint32_t*, const char*);

namespace {

// How many entries beyond the JSON array's length a count may claim.
constexpr uint64_t kCountSlack = 1024;
// Derived from the record, so the bound follows the size of its candidate array.
constexpr uint32_t kMaxCandidates = sizeof(TSymbolResult::ListOfCandidates) / sizeof(TSymbolCandidate);
// Negative 32-bit words written as unsigned 64-bit numbers: 2^64 - 2^31 up to 2^64 - 1.
constexpr uint64_t kLowestNegativeWord = 0xFFFFFFFF80000000ull;

// Tells a member that is present but null from one that is absent, which GetMember's result cannot
// show. The value must be an object.
bool hasMember(const rapidjson::Value& object, const char* name) {
    return object.FindMember(name) != object.MemberEnd();
}

// A count read from outside may ask for more records than its JSON array holds only within a
// small slack; beyond it the array's length is taken.
uint64_t allocationCount(uint64_t count, rapidjson::SizeType length) {
    // With 2 elements a count of 5 gives 5, leaving three blank entries, and 1026 is still
    // accepted, but 1027 gives 2. A count of 1 with 10 elements stays 1. The sum is made in 64
    // bits and cannot wrap.
    return count > static_cast<uint64_t>(length) + kCountSlack ? length : count;
}

// A signed word of the chip origin: an int32, or the unsigned 64-bit form of a negative word.
void originWordFromJson(rapidjson::Value& object, int32_t& out, const char* name) {
    // The plain form is tried first; the 64-bit form is looked at only when that fails.
    if (intFromJson(object, out, name)) {
        return;
    }
    const rapidjson::Value& member = GetMember(object, name);
    // The lower bound keeps other large numbers out: 4294967301 would otherwise be cut down to 5.
    if (member.IsUint64() && member.GetUint64() >= kLowestNegativeWord) {
        // Keeping the low 32 bits restores the sign: 18446744073709551614 becomes 0xFFFFFFFE,
        // which is -2.
        out = static_cast<int32_t>(static_cast<uint32_t>(member.GetUint64()));
    }
}

rapidjson::Value originWord(int32_t word) {
    // The step through int64_t extends the sign, so -1 is written as 18446744073709551615. Going
    // through uint32_t would give 4294967295, which the reader above does not accept as a negative
    // word.
    return rapidjson::Value(static_cast<uint64_t>(static_cast<int64_t>(word)));
}

// The member's text into the name array when it fits with its terminator; a missing text empties
// the array, an over-long one leaves it.
void readFieldName(rapidjson::Value& object, char (&name)[256]) {
    // The helper returns an array the caller owns, and the unique_ptr releases it on leaving.
    const std::unique_ptr<char[]> copy(charArrayFromJson(object, "FieldName"));
    const size_t length = copy == nullptr ? 0 : std::strlen(copy.get());
    // At most 255 characters fit, since the clearing below supplies the terminator.
    if (length < sizeof(name)) {
        std::memset(name, 0, sizeof(name));
        if (length != 0) {
            std::memcpy(name, copy.get(), length);
        }
    }
}

}  // namespace

rapidjson::Value ToJson(const TSymbolCandidate& candidate, Allocator& allocator, bool shortForm) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("SymbolCode", rapidjson::Value(candidate.SymbolCode), allocator);
    object.AddMember("SymbolProbability", rapidjson::Value(candidate.SymbolProbability), allocator);
    // The short form leaves out both class members; the reader does not insist on them.
    if (!shortForm) {
        object.AddMember("Class", rapidjson::Value(static_cast<unsigned>(candidate.Class)), allocator);
        object.AddMember("SubClass", rapidjson::Value(static_cast<unsigned>(candidate.SubClass)), allocator);
    }
    return object;
}

bool FromJson(rapidjson::Value& value, TSymbolCandidate& candidate) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, candidate.SymbolCode, "SymbolCode");
    uintFromJson(value, candidate.SymbolProbability, "SymbolProbability");
    uint16FromJson(value, candidate.Class, "Class");
    uint16FromJson(value, candidate.SubClass, "SubClass");
    return true;
}

rapidjson::Value ToJson(const TSymbolResult& symbol, Allocator& allocator, bool shortForm) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("SymbolRect", ToJson(symbol.SymbolRect, allocator), allocator);
    object.AddMember("CandidatesCount", rapidjson::Value(symbol.CandidatesCount), allocator);
    rapidjson::Value candidates(rapidjson::kArrayType);
    // The count comes from the record and may exceed its fixed array, so the loop is capped while
    // the count member is written as it stands.
    const uint32_t written = std::min(symbol.CandidatesCount, kMaxCandidates);
    for (uint32_t i = 0; i < written; ++i) {
        candidates.PushBack(ToJson(symbol.ListOfCandidates[i], allocator, shortForm), allocator);
    }
    object.AddMember("ListOfCandidates", candidates, allocator);
    // The whole word and its two halves are all written; on reading, the whole word wins.
    object.AddMember("Reserved", rapidjson::Value(symbol.Reserved), allocator);
    object.AddMember("BaseLineTop", rapidjson::Value(static_cast<unsigned>(symbol.BaseLineTop)), allocator);
    object.AddMember("BaseLineBottom", rapidjson::Value(static_cast<unsigned>(symbol.BaseLineBottom)),
                     allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TSymbolResult& symbol) {
    if (!isFilledObject(value)) {
        return false;
    }
    FromJson(GetMember(value, "SymbolRect"), symbol.SymbolRect);
    // The count has to be read before the list, because it limits how many candidates are taken.
    uintFromJson(value, symbol.CandidatesCount, "CandidatesCount");
    rapidjson::Value& candidates = GetMember(value, "ListOfCandidates");
    if (candidates.IsArray()) {
        // Three limits apply: the stated count, the record's capacity and the JSON array's length.
        // A count of 3 with 2 elements reads 2.
        const uint32_t read = std::min({symbol.CandidatesCount, kMaxCandidates, candidates.Size()});
        for (uint32_t i = 0; i < read; ++i) {
            FromJson(candidates[i], symbol.ListOfCandidates[i]);
        }
    }
    // A "Reserved" of any kind blocks the halves, so that the whole word and the halves never mix.
    if (hasMember(value, "Reserved")) {
        uintFromJson(value, symbol.Reserved, "Reserved");
    } else {
        uint16FromJson(value, symbol.BaseLineTop, "BaseLineTop");
        uint16FromJson(value, symbol.BaseLineBottom, "BaseLineBottom");
    }
    return true;
}

rapidjson::Value ToJson(const TStringResultSDK& line, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("SymbolsCount", rapidjson::Value(line.SymbolsCount), allocator);
    rapidjson::Value symbols(rapidjson::kArrayType);
    const TSymbolResult* const entries = line.StringResult;
    // A null array is written as an empty list, whatever the count says.
    if (entries != nullptr) {
        for (uint32_t i = 0; i < line.SymbolsCount; ++i) {
            // Symbols inside a line are written in the full form.
            symbols.PushBack(ToJson(entries[i], allocator, false), allocator);
        }
    }
    object.AddMember("StringResult", symbols, allocator);
    object.AddMember("Reserved", rapidjson::Value(line.Reserved), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TStringResultSDK& line) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The count member is not trusted: the array's own length counts the symbols.
    TSymbolResult* symbols = nullptr;
    uint32_t count = 0;
    ArrayFromJson<TSymbolResult>(value, &symbols, &count, "StringResult");
    line.StringResult = symbols;
    // Without an array the count is forced to 0, so the two agree.
    line.SymbolsCount = symbols != nullptr ? count : 0;
    uintFromJson(value, line.Reserved, "Reserved");
    return true;
}

rapidjson::Value ToJson(const TDocVisualExtendedField& field, Allocator& allocator, bool chipOrigin) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("FieldType", rapidjson::Value(field.FieldType), allocator);
    object.AddMember("wFieldType", rapidjson::Value(static_cast<unsigned>(field.wFieldType)), allocator);
    object.AddMember("wLCID", rapidjson::Value(static_cast<unsigned>(field.wLCID)), allocator);
    // A field carries either its chip origin or its rectangle, and the caller chooses which is
    // written.
    if (chipOrigin) {
        object.AddMember("OriginDG", originWord(field.OriginDG), allocator);
        object.AddMember("OriginDGTag", originWord(field.OriginDGTag), allocator);
        object.AddMember("OriginTagEntry", originWord(field.OriginTagEntry), allocator);
        object.AddMember("OriginEntryView", originWord(field.OriginEntryView), allocator);
    } else {
        object.AddMember("FieldRect", ToJson(field.FieldRect, allocator), allocator);
    }
    // The name may fill its array without a terminator, so its length is bounded and passed on
    // explicitly. The allocator makes the JSON value a copy of its own.
    const size_t nameLength = strnlen(field.FieldName, sizeof(field.FieldName));
    object.AddMember(
        "FieldName",
        rapidjson::Value(field.FieldName, static_cast<rapidjson::SizeType>(nameLength), allocator),
        allocator);
    object.AddMember("StringsCount", rapidjson::Value(field.StringsCount), allocator);
    rapidjson::Value lines(rapidjson::kArrayType);
    const TStringResultSDK* const entries = field.StringsResult;
    if (entries != nullptr) {
        for (int32_t i = 0; i < field.StringsCount; ++i) {
            lines.PushBack(ToJson(entries[i], allocator), allocator);
        }
    }
    object.AddMember("StringsResult", lines, allocator);
    object.AddMember("Buf_Length", rapidjson::Value(field.Buf_Length), allocator);
    const char* const text = field.Buf_Text;
    // A null text leaves the member out instead of writing an empty string; the mask is treated
    // the same way.
    if (text != nullptr) {
        AddStringMember(object, text, "Buf_Text", true, allocator);
    }
    const char* const mask = field.FieldMask;
    if (mask != nullptr) {
        AddStringMember(object, mask, "FieldMask", true, allocator);
    }
    object.AddMember("Validity", rapidjson::Value(field.Validity), allocator);
    object.AddMember("InComparison", rapidjson::Value(field.InComparison), allocator);
    object.AddMember("Reserved2", rapidjson::Value(field.Reserved2), allocator);
    object.AddMember("Reserved3", rapidjson::Value(field.Reserved3), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocVisualExtendedField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    intFromJson(value, field.FieldType, "FieldType");
    uint16FromJson(value, field.wFieldType, "wFieldType");
    uint16FromJson(value, field.wLCID, "wLCID");
    // A rectangle that reads is taken first. The origin words are tried only when it does not, so
    // one reader serves both of the writer's forms.
    if (!FromJson(GetMember(value, "FieldRect"), field.FieldRect)) {
        originWordFromJson(value, field.OriginDG, "OriginDG");
        originWordFromJson(value, field.OriginDGTag, "OriginDGTag");
        originWordFromJson(value, field.OriginTagEntry, "OriginTagEntry");
        originWordFromJson(value, field.OriginEntryView, "OriginEntryView");
    }
    readFieldName(value, field.FieldName);
    intFromJson(value, field.StringsCount, "StringsCount");
    rapidjson::Value& lines = GetMember(value, "StringsResult");
    if (lines.IsArray()) {
        if (field.StringsCount < 0) {
            // No record can hold a negative number of lines: the list is read as empty.
            field.StringsCount = 0;
            field.StringsResult = nullptr;
        } else {
            // The count is not negative on this branch, so widening it to unsigned cannot turn it
            // into a huge number.
            const auto count = static_cast<int32_t>(
                allocationCount(static_cast<uint64_t>(field.StringsCount), lines.Size()));
            // The parentheses zero the entries, so those allowed by the slack have null pointers
            // and zero counts.
            auto* entries = new TStringResultSDK[static_cast<size_t>(count)]();
            // With a count of 5 and 2 elements, 2 are read; with a count of 1 and 4 elements, only
            // the first.
            const rapidjson::SizeType read =
                std::min<rapidjson::SizeType>(lines.Size(), static_cast<uint32_t>(count));
            for (rapidjson::SizeType i = 0; i < read; ++i) {
                FromJson(lines[i], entries[i]);
            }
            // The count is replaced by the allocated number so that it matches the array set next.
            field.StringsCount = count;
            field.StringsResult = entries;
        }
    }
    char* text = nullptr;
    int32_t length = 0;
    charArrayFromJson(value, text, length, "Buf_Text");
    field.Buf_Text = text;
    // The length comes from the text just read, and the JSON's own "Buf_Length" is not consulted.
    field.Buf_Length = length;
    field.FieldMask = charArrayFromJson(value, "FieldMask");
    intFromJson(value, field.Validity, "Validity");
    intFromJson(value, field.InComparison, "InComparison");
    uintFromJson(value, field.Reserved2, "Reserved2");
    uintFromJson(value, field.Reserved3, "Reserved3");
    return true;
}

rapidjson::Value ToJson(const TDocVisualExtendedInfo& info, Allocator& allocator, bool chipOrigin) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("nFields", rapidjson::Value(info.nFields), allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    const TDocVisualExtendedField* const entries = info.pArrayFields;
    if (entries != nullptr) {
        // The loop trusts nFields, so it must not exceed the length of the array.
        for (uint32_t i = 0; i < info.nFields; ++i) {
            fields.PushBack(ToJson(entries[i], allocator, chipOrigin), allocator);
        }
    }
    object.AddMember("pArrayFields", fields, allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocVisualExtendedInfo& info) {
    if (!isFilledObject(value)) {
        return false;
    }
    uintFromJson(value, info.nFields, "nFields");
    // A pointer is used because the choice may move to the second name, and a reference cannot be
    // rebound.
    rapidjson::Value* fields = &GetMember(value, "pArrayFields");
    if (!fields->IsArray()) {
        fields = &GetMember(value, "RFID_TEXT_DATA");
    }
    if (!fields->IsArray()) {
        // Success without a field list: nFields keeps what was read, so users must test the
        // pointer first, as the writer does.
        info.pArrayFields = nullptr;
        return true;
    }
    // The result is either nFields or the array's length, so it fits in 32 bits.
    const auto count = static_cast<uint32_t>(allocationCount(info.nFields, fields->Size()));
    auto* entries = new TDocVisualExtendedField[count]();
    const rapidjson::SizeType read = std::min<rapidjson::SizeType>(fields->Size(), count);
    for (rapidjson::SizeType i = 0; i < read; ++i) {
        // The result is ignored, so a field that cannot be read keeps its index and the later ones
        // do not shift.
        FromJson((*fields)[i], entries[i]);
    }
    info.nFields = count;
    // The record now holds an array made with new[]; any earlier one must have been released by
    // the caller.
    info.pArrayFields = entries;
    return true;
}

}  // namespace common::container::json

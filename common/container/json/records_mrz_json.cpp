// The machine-readable zone's measurements as JSON. Every array here is held inside its record,
// so nothing is allocated: counts from outside are kept as read, and only the capacities and the
// JSON arrays' lengths decide how many entries are touched.
#include "common/container/json/records_mrz_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/container/json/records_geometry_json.h"
#include "common/container/records_candidates.h"
#include "common/container/records_mrz.h"

namespace common::container::json {

namespace {

// numbersFromJson takes these as capacities and has no other check, so neither may exceed the
// length of its record array. The writers loop over the arrays themselves and do not use them.
constexpr uint32_t kSymbolCoordinates = 8;
constexpr uint32_t kQuadrangleCoordinates = 8;

// The number of leading entries to write: none for a count below 1, never beyond the capacity.
uint32_t writtenCount(int32_t count, int capacity) {
    // Testing for 0 and below before the cast keeps -1 from turning into 4294967295. With capacity
    // 3, a count of 5 gives 3 and a count of 2 gives 2.
    return count <= 0 ? 0 : static_cast<uint32_t>(std::min(count, capacity));
}

// Truncation toward zero that stays defined for every float: NaN gives 0, values beyond the
// 32-bit range give its ends.
int32_t truncated(float value) {
    // NaN must be caught first: it compares false with both limits below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // The limit is 2 to the power 31, which a float holds exactly; 2147483647 has no exact float,
    // so the test is "at or above" this value rather than "above the maximum".
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    // The comparison is strict because -2147483648 itself fits in 32 bits and may go through the
    // cast.
    if (value < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    // Only values inside the range arrive here: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<int32_t>(value);
}

// Making the value a double keeps whole numbers in floating-point form, so 2 is written as 2.0.
// The readers that use floatFromJson accept only that form, so writing an integer here would lose
// the value on the way back.
rapidjson::Value real(float value) {
    return rapidjson::Value(static_cast<double>(value));
}

// The first min(length, capacity) numbers of a non-empty array into `out`, whatever their form;
// an element that is no number leaves its entry.
void numbersFromJson(rapidjson::Value& array, float* out, uint32_t capacity) {
    if (!array.IsArray()) {
        return;
    }
    // The shorter side decides: ten numbers for eight entries fill eight, and three numbers fill
    // the first three while the other five keep what they held.
    const uint32_t read = std::min(array.Size(), capacity);
    for (uint32_t i = 0; i < read; ++i) {
        // A skipped element still uses up its index, so the later ones keep their places: [1, "a",
        // 3] sets entries 0 and 2 and leaves entry 1. IsNumber also lets integers through, which
        // is needed because symbol rectangles are written as whole numbers.
        if (array[i].IsNumber()) {
            out[i] = static_cast<float>(array[i].GetDouble());
        }
    }
}

// Reads the first min(length, capacity) elements of an array member into the record's own array.
template <class T>
bool entriesFromJson(rapidjson::Value& object, const char* name, T* entries, uint32_t capacity) {
    // False means only that the member is no array; an empty array gives true and changes nothing.
    // Entries beyond the array's length keep their earlier content, so a caller that wants them
    // zero must clear the record before reading.
    rapidjson::Value& array = GetMember(object, name);
    if (!array.IsArray()) {
        return false;
    }
    const uint32_t read = std::min(array.Size(), capacity);
    for (uint32_t i = 0; i < read; ++i) {
        // The result is dropped on purpose of the loop: an element that is not a filled object
        // leaves its entry as it was and the next one is still read. The FromJson overload for T
        // must be declared above this template, because the record types are in the global
        // namespace and argument lookup would not search this one.
        FromJson(array[i], entries[i]);
    }
    return true;
}

// The count is used unchecked, so callers pass it through writtenCount first. As with the reader,
// the ToJson overload for T has to be declared before this point.
template <class T>
rapidjson::Value entriesToJson(const T* entries, uint32_t count, Allocator& allocator) {
    rapidjson::Value array(rapidjson::kArrayType);
    for (uint32_t i = 0; i < count; ++i) {
        array.PushBack(ToJson(entries[i], allocator), allocator);
    }
    return array;
}

}  // namespace

rapidjson::Value ToJson(const Symbol& symbol, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    rapidjson::Value coordinates(rapidjson::kArrayType);
    for (float coordinate : symbol.boundingRect) {
        // Dropping the fraction makes the round trip lossy: 12.7 is written as 12 and reads back
        // as 12.0.
        coordinates.PushBack(rapidjson::Value(truncated(coordinate)), allocator);
    }
    object.AddMember("boundingRect", coordinates, allocator);
    return object;
}

void FromJson(rapidjson::Value& value, Symbol& symbol) {
    // There is no result to report a rejected value; the symbol simply keeps its coordinates,
    // which suits entriesFromJson, as it ignores results.
    if (!isFilledObject(value)) {
        return;
    }
    numbersFromJson(GetMember(value, "boundingRect"), symbol.boundingRect, kSymbolCoordinates);
}

rapidjson::Value ToJson(const SymbolRow& row, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // The capacity is written for whoever reads the text; the reader below does not look at it, so
    // changing it in the text has no effect.
    object.AddMember("maxLength", rapidjson::Value(mrzDetectorMaxSymbols), allocator);
    object.AddMember("length", rapidjson::Value(row.length), allocator);
    // Only the array is bounded: a length of 100 is written as 100 beside 88 symbols, and a length
    // of -1 as -1 beside an empty array.
    object.AddMember("symbols",
                     entriesToJson(row.symbols, writtenCount(row.length, mrzDetectorMaxSymbols), allocator),
                     allocator);
    return object;
}

void FromJson(rapidjson::Value& value, SymbolRow& row) {
    if (!isFilledObject(value)) {
        return;
    }
    intFromJson(value, row.length, "length");
    // The symbols are read up to the capacity whatever the length just read says, so code that
    // later loops by length must bound it itself. A missing array is not reported.
    entriesFromJson(value, "symbols", row.symbols, mrzDetectorMaxSymbols);
}

rapidjson::Value ToJson(const TTestTextField& field, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("TEST_RESULT", rapidjson::Value(field.TEST_RESULT), allocator);
    object.AddMember("FieldType", rapidjson::Value(field.FieldType), allocator);
    // rapidjson stores integers as 32 or 64 bits, so the 16-bit fields are widened first; going to
    // unsigned keeps the full range up to 65535 positive.
    object.AddMember("FieldPos", rapidjson::Value(static_cast<unsigned>(field.FieldPos)), allocator);
    object.AddMember("FieldLength", rapidjson::Value(static_cast<unsigned>(field.FieldLength)), allocator);
    object.AddMember("ValidCheckSum", rapidjson::Value(static_cast<unsigned>(field.ValidCheckSum)),
                     allocator);
    object.AddMember("reserved", rapidjson::Value(static_cast<unsigned>(field.reserved)), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TTestTextField& field) {
    if (!isFilledObject(value)) {
        return false;
    }
    // Every member is optional: true says that the value was a filled object, not that all six
    // fields were found.
    uintFromJson(value, field.TEST_RESULT, "TEST_RESULT");
    uintFromJson(value, field.FieldType, "FieldType");
    uint16FromJson(value, field.FieldPos, "FieldPos");
    uint16FromJson(value, field.FieldLength, "FieldLength");
    uint16FromJson(value, field.ValidCheckSum, "ValidCheckSum");
    uint16FromJson(value, field.reserved, "reserved");
    return true;
}

rapidjson::Value ToJson(const TSymbolEstimation& symbol, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Going through signed char gives the same number whether plain char is signed or not on the
    // platform. 'A' stays 65, while the byte 0xE9 becomes -23 and is written as 4294967273.
    const auto character =
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(symbol.CharSymbol)));
    object.AddMember("CharSymbol", rapidjson::Value(character), allocator);
    object.AddMember("SymbolBounds", ToJson(symbol.SymbolBounds, allocator), allocator);
    object.AddMember("SYMBOL_PARAM", rapidjson::Value(symbol.SYMBOL_PARAM), allocator);
    object.AddMember("EMPTINESS", rapidjson::Value(symbol.EMPTINESS), allocator);
    object.AddMember("EDGE", rapidjson::Value(symbol.EDGE), allocator);
    object.AddMember("STAIN", rapidjson::Value(symbol.STAIN), allocator);
    object.AddMember("CONTRAST_PRINT", rapidjson::Value(symbol.CONTRAST_PRINT), allocator);
    object.AddMember("CONTRAST_SYMBOL", rapidjson::Value(symbol.CONTRAST_SYMBOL), allocator);
    object.AddMember("ALIGNMENT_NEAREST_SYMBOLS", rapidjson::Value(symbol.ALIGNMENT_NEAREST_SYMBOLS),
                     allocator);
    // The size errors go through real, while the estimates around them are plain integers; the
    // reader uses floatFromJson and uintFromJson in the same pattern, so a field that changes type
    // must change on both sides.
    object.AddMember("SizeErrorAlignWithPrev", real(symbol.SizeErrorAlignWithPrev), allocator);
    object.AddMember("SizeErrorAlignWithNext", real(symbol.SizeErrorAlignWithNext), allocator);
    object.AddMember("SYMBOLS_INTERVAL", rapidjson::Value(symbol.SYMBOLS_INTERVAL), allocator);
    object.AddMember("SizeErrorIntervWithPrev", real(symbol.SizeErrorIntervWithPrev), allocator);
    object.AddMember("SizeErrorIntervWithNext", real(symbol.SizeErrorIntervWithNext), allocator);
    object.AddMember("SYMBOL_SIZE", rapidjson::Value(symbol.SYMBOL_SIZE), allocator);
    object.AddMember("SizeErrorSymbolHeight", real(symbol.SizeErrorSymbolHeight), allocator);
    object.AddMember("SizeErrorSymbolWidth", real(symbol.SizeErrorSymbolWidth), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TSymbolEstimation& symbol) {
    if (!isFilledObject(value)) {
        return false;
    }
    charFromJson(value, symbol.CharSymbol, "CharSymbol");
    // The rectangle reader's result is ignored, so missing or empty bounds keep the old rectangle
    // and the rest of the symbol is still read.
    FromJson(GetMember(value, "SymbolBounds"), symbol.SymbolBounds);
    uintFromJson(value, symbol.SYMBOL_PARAM, "SYMBOL_PARAM");
    uintFromJson(value, symbol.EMPTINESS, "EMPTINESS");
    uintFromJson(value, symbol.EDGE, "EDGE");
    uintFromJson(value, symbol.STAIN, "STAIN");
    uintFromJson(value, symbol.CONTRAST_PRINT, "CONTRAST_PRINT");
    uintFromJson(value, symbol.CONTRAST_SYMBOL, "CONTRAST_SYMBOL");
    uintFromJson(value, symbol.ALIGNMENT_NEAREST_SYMBOLS, "ALIGNMENT_NEAREST_SYMBOLS");
    floatFromJson(value, symbol.SizeErrorAlignWithPrev, "SizeErrorAlignWithPrev");
    floatFromJson(value, symbol.SizeErrorAlignWithNext, "SizeErrorAlignWithNext");
    uintFromJson(value, symbol.SYMBOLS_INTERVAL, "SYMBOLS_INTERVAL");
    floatFromJson(value, symbol.SizeErrorIntervWithPrev, "SizeErrorIntervWithPrev");
    floatFromJson(value, symbol.SizeErrorIntervWithNext, "SizeErrorIntervWithNext");
    uintFromJson(value, symbol.SYMBOL_SIZE, "SYMBOL_SIZE");
    floatFromJson(value, symbol.SizeErrorSymbolHeight, "SizeErrorSymbolHeight");
    floatFromJson(value, symbol.SizeErrorSymbolWidth, "SizeErrorSymbolWidth");
    return true;
}

rapidjson::Value ToJson(const TSingleRect& rect, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // Names here begin with a capital and the values are floating-point, unlike the integer
    // rectangle "left", "top", "right", "bottom"; the two forms cannot be exchanged in the text.
    object.AddMember("Left", real(rect.Left), allocator);
    object.AddMember("Top", real(rect.Top), allocator);
    object.AddMember("Right", real(rect.Right), allocator);
    object.AddMember("Bottom", real(rect.Bottom), allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TSingleRect& rect) {
    if (!isFilledObject(value)) {
        return false;
    }
    // An edge given as an integer, such as 5 instead of 5.0, is not taken and the field keeps its
    // value.
    floatFromJson(value, rect.Left, "Left");
    floatFromJson(value, rect.Top, "Top");
    floatFromJson(value, rect.Right, "Right");
    floatFromJson(value, rect.Bottom, "Bottom");
    return true;
}

rapidjson::Value ToJson(const TStrEstimation& line, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // The count goes out unbounded, although the array written from it below is not: 50 symbols
    // are announced as 50 beside 44 estimates.
    object.AddMember("SymbolsCount", rapidjson::Value(line.SymbolsCount), allocator);
    object.AddMember("StringAngle", real(line.StringAngle), allocator);
    object.AddMember("StringBorders", ToJson(line.StringBorders, allocator), allocator);
    object.AddMember("STRING_POSITION", rapidjson::Value(line.STRING_POSITION), allocator);
    object.AddMember("ErrorPOSITION", ToJson(line.ErrorPOSITION, allocator), allocator);
    object.AddMember("STRINGS_DISTANCE", rapidjson::Value(line.STRINGS_DISTANCE), allocator);
    object.AddMember("SizeError_DISTANCE", real(line.SizeError_DISTANCE), allocator);
    object.AddMember("STRINGS_INTERVAL", rapidjson::Value(line.STRINGS_INTERVAL), allocator);
    object.AddMember("SizeError_INTERVAL", real(line.SizeError_INTERVAL), allocator);
    object.AddMember("ALIGNMENT_SYMBOLS_IN_STRING", rapidjson::Value(line.ALIGNMENT_SYMBOLS_IN_STRING),
                     allocator);
    object.AddMember("SizeError_ALIGNMENT", real(line.SizeError_ALIGNMENT), allocator);
    object.AddMember("SYMBOLS_PARAM", rapidjson::Value(line.SYMBOLS_PARAM), allocator);
    object.AddMember("STRING_FILLING", rapidjson::Value(line.STRING_FILLING), allocator);
    object.AddMember("CHECK_SUMS", rapidjson::Value(line.CHECK_SUMS), allocator);
    object.AddMember("FieldCount", rapidjson::Value(line.FieldCount), allocator);
    // Each array has its own count and capacity, FieldCount with mrzTestMaxFields and SymbolsCount
    // with mrzTestMaxSymbols; swapping them could read past the shorter array.
    object.AddMember("Fields",
                     entriesToJson(line.Fields, writtenCount(line.FieldCount, mrzTestMaxFields), allocator),
                     allocator);
    object.AddMember(
        "SymbolsEstimations",
        entriesToJson(line.SymbolsEstimations, writtenCount(line.SymbolsCount, mrzTestMaxSymbols), allocator),
        allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TStrEstimation& line) {
    if (!isFilledObject(value)) {
        return false;
    }
    intFromJson(value, line.SymbolsCount, "SymbolsCount");
    floatFromJson(value, line.StringAngle, "StringAngle");
    // Both nested rectangles are optional: their readers' results are dropped, so a missing one
    // does not end the reading of the line.
    FromJson(GetMember(value, "StringBorders"), line.StringBorders);
    intFromJson(value, line.STRING_POSITION, "STRING_POSITION");
    FromJson(GetMember(value, "ErrorPOSITION"), line.ErrorPOSITION);
    intFromJson(value, line.STRINGS_DISTANCE, "STRINGS_DISTANCE");
    floatFromJson(value, line.SizeError_DISTANCE, "SizeError_DISTANCE");
    intFromJson(value, line.STRINGS_INTERVAL, "STRINGS_INTERVAL");
    floatFromJson(value, line.SizeError_INTERVAL, "SizeError_INTERVAL");
    intFromJson(value, line.ALIGNMENT_SYMBOLS_IN_STRING, "ALIGNMENT_SYMBOLS_IN_STRING");
    floatFromJson(value, line.SizeError_ALIGNMENT, "SizeError_ALIGNMENT");
    intFromJson(value, line.SYMBOLS_PARAM, "SYMBOLS_PARAM");
    intFromJson(value, line.STRING_FILLING, "STRING_FILLING");
    intFromJson(value, line.CHECK_SUMS, "CHECK_SUMS");
    intFromJson(value, line.FieldCount, "FieldCount");
    // FieldCount does not limit this: a count of 2 beside five elements still fills five entries.
    // The same holds for the symbols below, so the counts and the filled entries may differ after
    // reading.
    entriesFromJson(value, "Fields", line.Fields, mrzTestMaxFields);
    entriesFromJson(value, "SymbolsEstimations", line.SymbolsEstimations, mrzTestMaxSymbols);
    // Missing arrays do not change the result here, in contrast to the two zone readers, which
    // pass on the answer of entriesFromJson.
    return true;
}

rapidjson::Value ToJson(const TDocMRZTestQuality& quality, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("CHECK_SUMS", rapidjson::Value(quality.CHECK_SUMS), allocator);
    object.AddMember("DOC_FORMAT", rapidjson::Value(quality.DOC_FORMAT), allocator);
    object.AddMember("MRZ_FORMAT", rapidjson::Value(quality.MRZ_FORMAT), allocator);
    object.AddMember("TEXTUAL_FILLING", rapidjson::Value(quality.TEXTUAL_FILLING), allocator);
    object.AddMember("CONTRAST_PRINT", rapidjson::Value(quality.CONTRAST_PRINT), allocator);
    object.AddMember("STAIN_MRZ", rapidjson::Value(quality.STAIN_MRZ), allocator);
    object.AddMember("PRINT_POSITION", rapidjson::Value(quality.PRINT_POSITION), allocator);
    object.AddMember("SYMBOLS_PARAM", rapidjson::Value(quality.SYMBOLS_PARAM), allocator);
    object.AddMember("StrCount", rapidjson::Value(quality.StrCount), allocator);
    // Each line is written by the TStrEstimation writer, which in turn bounds its own fields and
    // symbols, so the limits hold at each level of nesting.
    object.AddMember(
        "Strings", entriesToJson(quality.Strings, writtenCount(quality.StrCount, mrzTestMaxLines), allocator),
        allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TDocMRZTestQuality& quality) {
    if (!isFilledObject(value)) {
        return false;
    }
    intFromJson(value, quality.CHECK_SUMS, "CHECK_SUMS");
    intFromJson(value, quality.DOC_FORMAT, "DOC_FORMAT");
    intFromJson(value, quality.MRZ_FORMAT, "MRZ_FORMAT");
    intFromJson(value, quality.TEXTUAL_FILLING, "TEXTUAL_FILLING");
    intFromJson(value, quality.CONTRAST_PRINT, "CONTRAST_PRINT");
    intFromJson(value, quality.STAIN_MRZ, "STAIN_MRZ");
    intFromJson(value, quality.PRINT_POSITION, "PRINT_POSITION");
    intFromJson(value, quality.SYMBOLS_PARAM, "SYMBOLS_PARAM");
    // StrCount has to be read before the limit below is worked out from it; if the member is
    // missing, the value already in the record decides. A count of 2 reads at most two lines, 0
    // reads none, and -1 becomes 4294967295 and is cut to the capacity of 3.
    intFromJson(value, quality.StrCount, "StrCount");
    // The count is taken as unsigned, so a negative one does not stop the lines being read.
    const uint32_t lines =
        std::min(static_cast<uint32_t>(quality.StrCount), static_cast<uint32_t>(mrzTestMaxLines));
    // By now the scalars are stored, so a false result does not mean that the record is unchanged.
    return entriesFromJson(value, "Strings", quality.Strings, lines);
}

rapidjson::Value ToJson(const TResultMRZDetector& detector, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // The inner cast makes the value signed and the next one extends the sign, so 0xFFFFFFFF is
    // written as 18446744073709551615, while values below 2147483648 are written as they are.
    const auto format = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(detector.MRZFormat)));
    object.AddMember("MRZFormat", rapidjson::Value(format), allocator);
    rapidjson::Value quadrangle(rapidjson::kArrayType);
    for (float coordinate : detector.boundingQuadrangle) {
        // The corners keep their fractions, unlike the symbol rectangles, which are cut to whole
        // numbers.
        quadrangle.PushBack(real(coordinate), allocator);
    }
    object.AddMember("boundingQuadrangle", quadrangle, allocator);
    object.AddMember("MRZRowsNum", rapidjson::Value(detector.MRZRowsNum), allocator);
    object.AddMember(
        "MRZRows",
        entriesToJson(detector.MRZRows, writtenCount(detector.MRZRowsNum, mrzDetectorMaxRows), allocator),
        allocator);
    return object;
}

bool FromJson(rapidjson::Value& value, TResultMRZDetector& detector) {
    if (!isFilledObject(value)) {
        return false;
    }
    // The local starts at 0 and stays 0 when the member is missing or does not fit, so the
    // assignment below replaces an old format even then. Reading straight into the record would
    // keep the old one.
    uint32_t format = 0;
    uintFromJson(value, format, "MRZFormat");
    detector.MRZFormat = format;
    // Numbers of any form are taken here, so 10 and 10.0 both work, whereas the members read with
    // floatFromJson need the second form.
    numbersFromJson(GetMember(value, "boundingQuadrangle"), detector.boundingQuadrangle,
                    kQuadrangleCoordinates);
    intFromJson(value, detector.MRZRowsNum, "MRZRowsNum");
    // MRZRowsNum does not limit the rows read, unlike StrCount in the quality record: three rows
    // in the text are read even if the number says 1.
    return entriesFromJson(value, "MRZRows", detector.MRZRows, mrzDetectorMaxRows);
}

rapidjson::Value ToJson(const TChildDocInfo& child, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("ID", rapidjson::Value(child.ID), allocator);
    object.AddMember("Processed", rapidjson::Value(child.Processed), allocator);
    return object;
}

void FromJson(rapidjson::Value& value, TChildDocInfo& child) {
    // An empty object is turned away like a value of another type, and the caller gets no sign of
    // it; both fields then keep their earlier values.
    if (!isFilledObject(value)) {
        return;
    }
    uintFromJson(value, child.ID, "ID");
    uintFromJson(value, child.Processed, "Processed");
}

}  // namespace common::container::json

// JSON writers and readers of the merged text views and the images result's elements: chip
// origins, verified-field maps and their list, text fields with their values, symbols, validities
// and comparisons, text sources and the text result, image fields, image values and image sources.
// Readers fill zero-filled records and never free what a field held before.
#pragma once

#include "common/container/json/json_layer.h"

struct TRfidOrigin;
struct TVerifiedFieldMap;
struct TListVerifiedFields;
struct TTextSymbol;
struct TTextValidity;
struct TTextComparison;
struct TTextFieldValue;
struct TTextField;
struct TTextSource;
struct TImagesResult;
struct TTextResult;
struct TImageFieldValue;
struct TImageField;
struct TImageSource;

namespace common::container::json {

// {"dg", "dgTag", "tagEntry", "entryView"}, signed.
rapidjson::Value ToJson(const TRfidOrigin& origin, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TRfidOrigin& origin);

// The four texts are reset by the reader: a missing text leaves its field null.
rapidjson::Value ToJson(const TVerifiedFieldMap& map, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TVerifiedFieldMap& map);

// False, reading nothing, without an unsigned "Count". Count never claims more maps than were
// allocated.
rapidjson::Value ToJson(const TListVerifiedFields& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TListVerifiedFields& list);

// Lists of these records are read in the length of their JSON arrays: [] sets the count to 0 and
// keeps the pointer, a missing or non-array member makes the pointer null and keeps the count.
rapidjson::Value ToJson(const TTextSymbol& symbol, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextSymbol& symbol);

rapidjson::Value ToJson(const TTextValidity& validity, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextValidity& validity);

rapidjson::Value ToJson(const TTextComparison& comparison, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextComparison& comparison);

// "fieldRect" and "rfidOrigin" each only when not all zero, read each into its own field.
rapidjson::Value ToJson(const TTextFieldValue& value, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextFieldValue& record);

rapidjson::Value ToJson(const TTextField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextField& field);

rapidjson::Value ToJson(const TTextSource& source, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextSource& source);

rapidjson::Value ToJson(const TTextResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTextResult& result);

// Located by one member at most: none for an all-zero rectangle, "rfidOrigin" for a chip
// container, else "fieldRect". The reader prefers "fieldRect".
rapidjson::Value ToJson(const TImageFieldValue& value, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TImageFieldValue& record);

rapidjson::Value ToJson(const TImageField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TImageField& field);

rapidjson::Value ToJson(const TImageSource& source, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TImageSource& source);

// {"fieldList", "availableSourceList"}: no counts travel, each list's count is its array's length.
// A missing or non-array member sets that list's pointer to null and keeps its count.
rapidjson::Value ToJson(const TImagesResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TImagesResult& result);

}  // namespace common::container::json

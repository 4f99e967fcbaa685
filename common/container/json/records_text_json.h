// JSON writers and readers of recognised text: symbol candidates, symbols, lines, text fields and
// the text-field list. Readers fill the zero-filled records they are given and never clear them;
// every line, symbol array and text they make is owned by the record (array new).
#pragma once

#include "common/container/json/json_layer.h"

struct TSymbolCandidate;
struct TSymbolResult;
struct TStringResultSDK;
struct TDocVisualExtendedField;
struct TDocVisualExtendedInfo;

namespace common::container::json {

// With `shortForm` set the candidates leave out "Class" and "SubClass".
rapidjson::Value ToJson(const TSymbolCandidate& candidate, Allocator& allocator, bool shortForm);
bool FromJson(rapidjson::Value& value, TSymbolCandidate& candidate);

// The whole "Reserved" wins over the two base-line halves; the halves are read only when the
// object has no "Reserved" member at all.
rapidjson::Value ToJson(const TSymbolResult& symbol, Allocator& allocator, bool shortForm);
bool FromJson(rapidjson::Value& value, TSymbolResult& symbol);

// SymbolsCount is always the length of the "StringResult" array read.
rapidjson::Value ToJson(const TStringResultSDK& line, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TStringResultSDK& line);

// `chipOrigin` writes the four chip-origin words in place of "FieldRect". The reader takes the
// rectangle when there is one, else the origin words, which also accept the large unsigned form
// the writer gives negative words. StringsCount never claims more lines than were allocated.
rapidjson::Value ToJson(const TDocVisualExtendedField& field, Allocator& allocator, bool chipOrigin);
bool FromJson(rapidjson::Value& value, TDocVisualExtendedField& field);

// {"nFields", "pArrayFields"}; the reader also takes the fields from "RFID_TEXT_DATA".
rapidjson::Value ToJson(const TDocVisualExtendedInfo& info, Allocator& allocator, bool chipOrigin);
bool FromJson(rapidjson::Value& value, TDocVisualExtendedInfo& info);

}  // namespace common::container::json

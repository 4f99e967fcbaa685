// JSON writers and readers of the machine-readable zone's measurements: detected symbol cells and
// rows, the print-quality estimates of lines, fields and symbols, the two zone records built of
// them, and the child-document entry. Every capacity held inside the records (3 lines or rows,
// 12 fields, 44 symbol estimates, 88 symbols, 8 coordinates) bounds writing and reading alike.
#pragma once

#include "common/container/json/json_layer.h"

struct Symbol;
struct SymbolRow;
struct TTestTextField;
struct TSymbolEstimation;
struct TSingleRect;
struct TStrEstimation;
struct TDocMRZTestQuality;
struct TResultMRZDetector;
struct TChildDocInfo;

namespace common::container::json {

// {"boundingRect": eight numbers}: written as whole numbers (truncated toward zero, held to the
// 32-bit range), read as numbers of any form.
rapidjson::Value ToJson(const Symbol& symbol, Allocator& allocator);
void FromJson(rapidjson::Value& value, Symbol& symbol);

// {"maxLength": 88, "length", "symbols"}; "length" is not compared with the symbols read.
rapidjson::Value ToJson(const SymbolRow& row, Allocator& allocator);
void FromJson(rapidjson::Value& value, SymbolRow& row);

rapidjson::Value ToJson(const TTestTextField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TTestTextField& field);

// "CharSymbol" travels as the unsigned 32-bit form of the signed byte and reads back its low byte.
rapidjson::Value ToJson(const TSymbolEstimation& symbol, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TSymbolEstimation& symbol);

rapidjson::Value ToJson(const TSingleRect& rect, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TSingleRect& rect);

// FieldCount and SymbolsCount are written and read as they are; the arrays beside them are
// bounded by the capacities and, when read, by their own lengths.
rapidjson::Value ToJson(const TStrEstimation& line, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TStrEstimation& line);

// False, with the scalars read, when "Strings" is no array.
rapidjson::Value ToJson(const TDocMRZTestQuality& quality, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocMRZTestQuality& quality);

// "MRZFormat" is written sign-extended to 64 bits and always assigned by the reader (0 unless an
// unsigned 32-bit number). False, with the rest read, when "MRZRows" is no array.
rapidjson::Value ToJson(const TResultMRZDetector& detector, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TResultMRZDetector& detector);

// {"ID", "Processed"}
rapidjson::Value ToJson(const TChildDocInfo& child, Allocator& allocator);
void FromJson(rapidjson::Value& value, TChildDocInfo& child);

}  // namespace common::container::json

// JSON writers and readers of a document template's text field and its parts (font, image
// processing, vocabularies, photo search, alphabets) and of the security-text fields built on it.
// The 256-byte names and the fixed counts of alphabets (4) and vocabularies (16) bound both sides.
#pragma once

#include "common/container/json/json_layer.h"

struct CFieldFont;
struct TAlphabet;
struct TProcParams;
struct TVocList;
struct TPhotoParams;
struct TVisualField;
struct TSecurityTextField;
struct TSecurityTextFieldList;

namespace common::container::json {

// The readers of these six records clear their record first, so a member not given reads as 0.

rapidjson::Value ToJson(const CFieldFont& font, Allocator& allocator);
bool FromJson(rapidjson::Value& value, CFieldFont& font);

// {"apName", "apValues"}; a text that does not fit 256 bytes with its terminator reads empty.
rapidjson::Value ToJson(const TAlphabet& alphabet, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TAlphabet& alphabet);

// mirror is written as "Mirror_flip" and read from "mirror", else from "Mirror_flip".
rapidjson::Value ToJson(const TProcParams& params, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TProcParams& params);

// All sixteen identifiers are written whatever m_VocCount says; the first sixteen are read.
rapidjson::Value ToJson(const TVocList& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TVocList& list);

rapidjson::Value ToJson(const TPhotoParams& params, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TPhotoParams& params);

// Names and masks are copied into the document. The reader makes photo parameters (single new)
// only from an object with members; a previous pointer is dropped, not released.
rapidjson::Value ToJson(const TVisualField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TVisualField& field);

// The embedded field is read only from an object with members; nothing is cleared first.
rapidjson::Value ToJson(const TSecurityTextField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TSecurityTextField& field);

// Count never asks for far more records than "Fields" holds; a negative Count reads as an empty
// list.
rapidjson::Value ToJson(const TSecurityTextFieldList& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TSecurityTextFieldList& list);

}  // namespace common::container::json

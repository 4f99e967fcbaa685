// JSON writers and readers of the records that carry images and raw bytes: the raw-image list,
// graphic fields cut from a page, images and binary blocks read from a chip, and the writers of the
// chip lists. Images travel as encoded files, bytes as standard base64 text.
#pragma once

#include "common/container/json/json_layer.h"

struct TRawImageContainerList;
struct TDocGraphicField;
struct TOriginalRFIDGraphics;
struct TOriginalRFIDGraphicsInfo;
struct TBinaryData;
struct TDocBinaryInfo;
struct TDocGraphicsInfo;

namespace common::container::json {

// {"Count", "Images"}. The reader allocates Count zero-filled images when "Images" is an array and
// reads the first min(length, Count) of them; a Count far beyond the array (more than 1024 past its
// length) is lowered to the length, and a negative Count gives an empty list.
rapidjson::Value ToJson(const TRawImageContainerList& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TRawImageContainerList& list);

// {"FieldType", "FieldRect", "FieldName", "image"}; the image is read without a holder.
rapidjson::Value ToJson(const TDocGraphicField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocGraphicField& field);

// The chip image: origin words and "Buffer", the encoded image bytes.
rapidjson::Value ToJson(const TOriginalRFIDGraphics& graphics, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TOriginalRFIDGraphics& graphics);
rapidjson::Value ToJson(const TOriginalRFIDGraphicsInfo& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TOriginalRFIDGraphicsInfo& list);

// {"nFields", "pArrayFields"}. The reader allocates nFields zero-filled fields when "pArrayFields"
// is an array and reads the first min(length, nFields); without the array the pointer is null and
// nFields stays as read. A count far beyond the array (more than 1024 past it) is lowered to it.
rapidjson::Value ToJson(const TDocGraphicsInfo& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocGraphicsInfo& list);

// {"FieldType", "FieldName", "Buf_Length", "Buffer"}. The reader takes the bytes of "Data" when
// present, else of "Buffer", and sets Buf_Length to their count.
rapidjson::Value ToJson(const TBinaryData& block, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TBinaryData& block);
rapidjson::Value ToJson(const TDocBinaryInfo& list, Allocator& allocator);
// An array of blocks, or an object holding one under "pArrayFields" or "RFID_RAW_DATA"; nFields is
// the array's length. False for anything else.
bool FromJson(rapidjson::Value& value, TDocBinaryInfo& list);

}  // namespace common::container::json

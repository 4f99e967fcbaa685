// The container frame. Which member a type writes and reads, and in which form, is one table by
// result type; records are then written and read by the payload record the catalogue of result
// types names for the type, so the frame and the container model's copy and release agree.
#include "common/container/json/images/container_json.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/container_copy.h"
#include "common/container/json/images/raw_image_json.h"
#include "common/container/json/images/records_check_lists_json.h"
#include "common/container/json/images/records_document_types_json.h"
#include "common/container/json/images/records_graphics_json.h"
#include "common/container/json/images/system_info_json.h"
#include "common/container/json/json_arrays.h"
#include "common/container/json/records_barcode_json.h"
#include "common/container/json/records_checks_json.h"
#include "common/container/json/records_mrz_json.h"
#include "common/container/json/records_position_json.h"
#include "common/container/json/records_text_json.h"
#include "common/container/json/records_text_result_json.h"
#include "common/container/json/rfid_serializer.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device_copy.h"
#include "common/container/records.h"
#include "common/container/result_types.h"

namespace common::container::json {

namespace {

// How a type's payload travels.
enum class Form : uint8_t {
    none,        // no member
    rawImage,    // the image (16 bytes) or file bytes (longer); read from several names
    bytes,       // buf_length bytes as base64 text
    record,      // the catalogue's record for the type
    wordOut,     // written as the buffer word's low 32 bits, read back as bytes
    word,        // the buffer word's low 32 bits, both ways
    docsList,    // consecutive candidates, one per 60 bytes of buf_length
    bounds,      // a bounds record read from the first of four names
    textOrJson,  // bytes; the reader also takes an object and keeps its compact text
    chipBlocks,  // written by the chip serialiser; read as binary blocks
    chipOnly,    // written by the chip serialiser; not read
    chipImages,  // written by the chip serialiser; read as chip images
};

// Two names are held because types 81 and 105 are read under another name than the one written. A
// name stays null where the code picks it itself: both for raw images, and the read name for
// bounds, chipBlocks and chipOnly. A default Row has Form::none.
struct Row {
    Form form = Form::none;
    const char* written = nullptr;  // the member written
    const char* read = nullptr;     // the member read (for forms with one name)
};

// Used in both directions: on writing it is the longest buf_length still taken for an image
// record, and on reading it is the buf_length given to every image that is kept.
constexpr int32_t kRawImageRecordLength = sizeof(TRawImageContainer);
// The packed size of a candidate record, which buf_length of a docs list counts.
constexpr uint32_t kCandidateBytes = 60;
// The docs list is indexed as an array of TOneCandidate while its length is counted in 60-byte
// steps. If packing or a new field changed the size, the two would drift apart, so the build stops
// here instead.
static_assert(sizeof(TOneCandidate) == kCandidateBytes);
// The light given to types 1, 2, 16 and 23 when the JSON names none.
constexpr int32_t kLightWhite = 6;

// Builds the table with the result type itself as the index, hence maxResultType + 1 entries.
// Codes that no call to set lists keep the default row and so have no payload member. A code above
// maxResultType would index past the array, which a constant evaluation rejects at compile time.
constexpr std::array<Row, maxResultType + 1> makeRows() {
    std::array<Row, maxResultType + 1> rows{};
    auto set = [&rows](std::initializer_list<int> codes, Form form, const char* written, const char* read) {
        for (const int code : codes) {
            // A plain assignment: if a code were listed in two calls, the later row would silently
            // replace the earlier one.
            rows[static_cast<size_t>(code)] = Row{form, written, read};
        }
    };
    set({1, 16, 23, 24, 66}, Form::rawImage, nullptr, nullptr);
    set({2, 27}, Form::bytes, "FileImageData", "FileImageData");
    set({3, 17, 18, 26, 102}, Form::record, "DocVisualExtendedInfo", "DocVisualExtendedInfo");
    set({5}, Form::record, "DocBarCodeInfo", "DocBarCodeInfo");
    set({6, 19, 32, 35, 38, 103}, Form::record, "DocGraphicsInfo", "DocGraphicsInfo");
    set({7}, Form::record, "MRZTestQuality", "MRZTestQuality");
    set({8}, Form::record, "CandidatesList", "CandidatesList");
    set({9}, Form::record, "OneCandidate", "OneCandidate");
    set({10}, Form::record, "ListDocsInfo", "ListDocsInfo");
    set({15, 22}, Form::record, "ListVerifiedFields", "ListVerifiedFields");
    set({20, 34, 39}, Form::record, "AuthenticityCheckList", "AuthenticityCheckList");
    set({25}, Form::bytes, "MagneticStripeData", "MagneticStripeData");
    set({28}, Form::record, "DatabaseCheck", "DatabaseCheck");
    set({29}, Form::bytes, "FingerprintTemplateISOData", "FingerprintTemplateISOData");
    set({30}, Form::record, "ImageQualityCheckList", "ImageQualityCheckList");
    set({31}, Form::record, "DeviceInfo", "DeviceInfo");
    set({33}, Form::record, "Status", "Status");
    set({36}, Form::record, "Text", "Text");
    set({37}, Form::record, "Images", "Images");
    set({40}, Form::record, "FaceDatabaseCheck", "FaceDatabaseCheck");
    set({41}, Form::record, "FingerprintDatabaseCheck", "FingerprintDatabaseCheck");
    set({42}, Form::bytes, "DocLivenessBinaryData", "DocLivenessBinaryData");
    set({46}, Form::bytes, "PDFImagesTextJson", "PDFImagesTextJson");
    set({47}, Form::bytes, "ProcessParams", "ProcessParams");
    set({48, 64, 109}, Form::bytes, "ByteArray", "ByteArray");
    set({52}, Form::bytes, "FieldsSplitInfo", "FieldsSplitInfo");
    set({61}, Form::bounds, "MrzPosition", nullptr);
    set({62}, Form::bounds, "BarcodePosition", nullptr);
    set({85}, Form::bounds, "DocumentPosition", nullptr);
    set({68}, Form::textOrJson, "DocumentJsonDesc", "DocumentJsonDesc");
    set({70}, Form::record, "BindResult", "BindResult");
    set({71}, Form::bytes, "SamplePath", "SamplePath");
    set({76}, Form::wordOut, "LexAnalysisDepth", "LexAnalysisDepth");
    set({81}, Form::record, "TDocInfo", "DocInfo");
    set({82}, Form::record, "DeviceType", "DeviceType");
    set({83}, Form::word, "PreOrientation", "PreOrientation");
    set({86}, Form::record, "DocumentPosition", "DocumentPosition");
    set({87}, Form::record, "ResultMRZDetector", "ResultMRZDetector");
    set({89}, Form::docsList, "DocsList", "DocsList");
    set({90}, Form::bytes, "DistCalibrationInfo", "DistCalibrationInfo");
    set({91}, Form::bytes, "ColorCalibrationInfo", "ColorCalibrationInfo");
    set({97}, Form::record, "FaceDetection", "FaceDetection");
    set({98}, Form::record, "MainDocumentInfo", "MainDocumentInfo");
    set({99}, Form::record, "PhotoPosition", "PhotoPosition");
    set({101}, Form::chipBlocks, "TDocBinaryInfo", nullptr);
    set({104}, Form::chipOnly, "TDocBinaryInfo", nullptr);
    set({105}, Form::chipImages, "TOriginalRFIDGraphicsInfo", "OriginalRFIDGraphicsInfo");
    set({110}, Form::bytes, "CheckImagesResult", "CheckImagesResult");
    set({111}, Form::bytes, "ImageInputParam", "ImageInputParam");
    return rows;
}

constexpr std::array<Row, maxResultType + 1> kRows = makeRows();

// The range check is needed because result_type can come straight from JSON. A code below 0 or
// above maxResultType gets an empty row, so nothing is written for it, and reading it succeeds
// with no payload.
Row rowOf(int64_t code) {
    return code >= 0 && code <= maxResultType ? kRows[static_cast<size_t>(code)] : Row{};
}

// A type the catalogue does not know becomes PayloadRecord::none, which lands in the default
// branch of both writeRecord and readRecord.
PayloadRecord recordOf(int64_t code) {
    const ResultTypeInfo* const info = findResultType(code);
    return info != nullptr ? info->record : PayloadRecord::none;
}

// The cast is unchecked: the buffer must be non-null and really hold a T. The null test is made
// once, in the public ToJson, and the choice of T rests on the catalogue's record for the type.
template <class T>
rapidjson::Value recordToJson(const void* buffer, Allocator& allocator) {
    return ToJson(*static_cast<const T*>(buffer), allocator);
}

// The record's writer by the catalogue's payload record; null for one the frame does not write.
rapidjson::Value writeRecord(const TResultContainer& container, Allocator& allocator) {
    const void* const buffer = container.buffer;
    switch (recordOf(container.result_type)) {
        case PayloadRecord::TDocVisualExtendedInfo:
            // Five types share this record, and only 102 passes true as the last argument; 3, 17,
            // 18 and 26 pass false.
            return ToJson(*static_cast<const TDocVisualExtendedInfo*>(buffer), allocator,
                          container.result_type == 102);
        case PayloadRecord::TDocBarCodeInfo:
            return recordToJson<TDocBarCodeInfo>(buffer, allocator);
        case PayloadRecord::TDocGraphicsInfo:
            return recordToJson<TDocGraphicsInfo>(buffer, allocator);
        case PayloadRecord::TDocMRZTestQuality:
            return recordToJson<TDocMRZTestQuality>(buffer, allocator);
        case PayloadRecord::TCandidatesListContainer:
            return recordToJson<TCandidatesListContainer>(buffer, allocator);
        case PayloadRecord::TOneCandidate:
            return recordToJson<TOneCandidate>(buffer, allocator);
        case PayloadRecord::TListDocsInfo:
            return recordToJson<TListDocsInfo>(buffer, allocator);
        case PayloadRecord::TListVerifiedFields:
            return recordToJson<TListVerifiedFields>(buffer, allocator);
        case PayloadRecord::TAuthenticityCheckList:
            return recordToJson<TAuthenticityCheckList>(buffer, allocator);
        case PayloadRecord::TDatabaseCheck:
            return recordToJson<TDatabaseCheck>(buffer, allocator);
        case PayloadRecord::TImageQualityCheckList:
            return recordToJson<TImageQualityCheckList>(buffer, allocator);
        case PayloadRecord::TQuorvexDeviceProperties:
            return recordToJson<TQuorvexDeviceProperties>(buffer, allocator);
        case PayloadRecord::TStatus:
            return recordToJson<TStatus>(buffer, allocator);
        case PayloadRecord::TTextResult:
            return recordToJson<TTextResult>(buffer, allocator);
        case PayloadRecord::TImagesResult:
            return recordToJson<TImagesResult>(buffer, allocator);
        case PayloadRecord::TBindingResultsList:
            return recordToJson<TBindingResultsList>(buffer, allocator);
        case PayloadRecord::TDocInfo:
            return recordToJson<TDocInfo>(buffer, allocator);
        case PayloadRecord::TDeviceType:
            return recordToJson<TDeviceType>(buffer, allocator);
        case PayloadRecord::POSITIONDOCUMENT:
            return recordToJson<POSITIONDOCUMENT>(buffer, allocator);
        case PayloadRecord::TResultMRZDetector:
            return recordToJson<TResultMRZDetector>(buffer, allocator);
        case PayloadRecord::CRectCandidats:
            return recordToJson<CRectCandidats>(buffer, allocator);
        case PayloadRecord::TDocumentInfo:
            return recordToJson<TDocumentInfo>(buffer, allocator);
        case PayloadRecord::TFieldPosCorrectorResult:
            return recordToJson<TFieldPosCorrectorResult>(buffer, allocator);
        // Bounds have a case here but none in readRecord, because readPayload reads them itself
        // from several possible names.
        case PayloadRecord::TBoundsResult:
            return recordToJson<TBoundsResult>(buffer, allocator);
        default:
            // A null value is returned, not an error, and writePayload still adds it, so the
            // member appears in the JSON as null.
            return rapidjson::Value();
    }
}

// A new zero-filled record becomes the payload before it is read, so that whatever the reader
// attaches belongs to the container even if reading stops half-way.
template <class T>
void readRecordInto(rapidjson::Value& member, TResultContainer& out) {
    // The reader's result is dropped on purpose of the flow: even when the member cannot be read,
    // the container ends up with a zero-filled record, and readPayload still reports success.
    T* const record = new T();
    out.buffer = record;
    FromJson(member, *record);
}

// Mirrors writeRecord with two differences: bounds are read elsewhere, and the chip images have a
// case here although the chip serialiser writes them. A record type added to one switch usually
// needs its case in the other.
void readRecord(rapidjson::Value& member, TResultContainer& out) {
    switch (recordOf(out.result_type)) {
        case PayloadRecord::TDocVisualExtendedInfo:
            return readRecordInto<TDocVisualExtendedInfo>(member, out);
        case PayloadRecord::TDocBarCodeInfo:
            return readRecordInto<TDocBarCodeInfo>(member, out);
        case PayloadRecord::TDocGraphicsInfo:
            return readRecordInto<TDocGraphicsInfo>(member, out);
        case PayloadRecord::TDocMRZTestQuality:
            return readRecordInto<TDocMRZTestQuality>(member, out);
        case PayloadRecord::TCandidatesListContainer:
            return readRecordInto<TCandidatesListContainer>(member, out);
        case PayloadRecord::TOneCandidate:
            return readRecordInto<TOneCandidate>(member, out);
        case PayloadRecord::TListDocsInfo:
            return readRecordInto<TListDocsInfo>(member, out);
        case PayloadRecord::TListVerifiedFields:
            return readRecordInto<TListVerifiedFields>(member, out);
        case PayloadRecord::TAuthenticityCheckList:
            return readRecordInto<TAuthenticityCheckList>(member, out);
        case PayloadRecord::TDatabaseCheck:
            return readRecordInto<TDatabaseCheck>(member, out);
        case PayloadRecord::TImageQualityCheckList:
            return readRecordInto<TImageQualityCheckList>(member, out);
        case PayloadRecord::TQuorvexDeviceProperties:
            return readRecordInto<TQuorvexDeviceProperties>(member, out);
        case PayloadRecord::TStatus:
            return readRecordInto<TStatus>(member, out);
        case PayloadRecord::TTextResult:
            return readRecordInto<TTextResult>(member, out);
        case PayloadRecord::TImagesResult:
            return readRecordInto<TImagesResult>(member, out);
        case PayloadRecord::TBindingResultsList:
            return readRecordInto<TBindingResultsList>(member, out);
        case PayloadRecord::TDocInfo:
            return readRecordInto<TDocInfo>(member, out);
        case PayloadRecord::TDeviceType:
            return readRecordInto<TDeviceType>(member, out);
        case PayloadRecord::POSITIONDOCUMENT:
            return readRecordInto<POSITIONDOCUMENT>(member, out);
        case PayloadRecord::TResultMRZDetector:
            return readRecordInto<TResultMRZDetector>(member, out);
        case PayloadRecord::CRectCandidats:
            return readRecordInto<CRectCandidats>(member, out);
        case PayloadRecord::TDocumentInfo:
            return readRecordInto<TDocumentInfo>(member, out);
        case PayloadRecord::TFieldPosCorrectorResult:
            return readRecordInto<TFieldPosCorrectorResult>(member, out);
        case PayloadRecord::TOriginalRFIDGraphicsInfo:
            return readRecordInto<TOriginalRFIDGraphicsInfo>(member, out);
        // No record is made for an unlisted type, so the buffer stays null as FromJson left it.
        default:
            return;
    }
}

// For types whose buffer field carries a number and not an address. Nothing is dereferenced; on a
// 64-bit build a buffer value of 0x100000005 gives 5.
uint32_t bufferWord(const TResultContainer& container) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(container.buffer));
}

// The name is copied into the allocator, so it need not outlive the call. The value is taken by
// value because AddMember wants an lvalue that it can move from, which lets callers pass
// temporaries.
void addMember(rapidjson::Value& object, const char* name, rapidjson::Value value, Allocator& allocator) {
    object.AddMember(rapidjson::Value(name, allocator), value, allocator);
}

// Expects a non-null buffer, which ToJson checks before the call. The row's form decides how that
// buffer is interpreted, so a container whose result_type does not match its payload would be read
// as the wrong type.
void writePayload(const TResultContainer& container, rapidjson::Value& object, Allocator& allocator) {
    const Row row = rowOf(container.result_type);
    const void* const buffer = container.buffer;
    const auto* const bytes = static_cast<const unsigned char*>(buffer);
    switch (row.form) {
        case Form::none:
            return;
        case Form::rawImage:
            // The length alone tells the two payloads apart. With a 16-byte record, a buf_length
            // of 16 or less, 0 included, is read as an image record, while 17 or more is written
            // as raw file bytes.
            if (container.buf_length <= static_cast<uint32_t>(kRawImageRecordLength)) {
                addMember(object, "RawImageContainer",
                          ToJson(*static_cast<const TRawImageContainer*>(buffer), allocator), allocator);
            } else {
                addMember(object, "FileImageData", ToJson(bytes, container.buf_length, allocator), allocator);
            }
            return;
        case Form::bytes:
        case Form::textOrJson:
            // Text that was read from a JSON object is written as base64 like any other bytes, so
            // an object does not come back out as an object.
            addMember(object, row.written, ToJson(bytes, container.buf_length, allocator), allocator);
            return;
        case Form::record:
        case Form::bounds:
            addMember(object, row.written, writeRecord(container, allocator), allocator);
            return;
        case Form::wordOut:
        case Form::word:
            // A word of 0 never gets this far, since it looks like a null buffer and ToJson skips
            // the payload. The reader starts from 0 when the member is missing, so the value still
            // survives the round trip.
            addMember(object, row.written, rapidjson::Value(bufferWord(container)), allocator);
            return;
        case Form::docsList: {
            // Less than one whole candidate writes no member at all, not an empty array.
            if (container.buf_length < kCandidateBytes) {
                return;
            }
            const auto* const candidates = static_cast<const TOneCandidate*>(buffer);
            rapidjson::Value list(rapidjson::kArrayType);
            // Whole candidates only: a buf_length of 150 gives 150 / 60 = 2 entries, and the last
            // 30 bytes are ignored.
            for (uint32_t i = 0; i < container.buf_length / kCandidateBytes; ++i) {
                list.PushBack(ToJson(candidates[i], allocator), allocator);
            }
            addMember(object, row.written, std::move(list), allocator);
            return;
        }
        case Form::chipBlocks:
        case Form::chipOnly:
        case Form::chipImages:
            // Without a registered serialiser the member is left out, and the container is written
            // with its header alone.
            if (IRFIDJson* const serializer = rfidserialize::getSerializer()) {
                addMember(object, row.written, serializer->ToJson(container, allocator), allocator);
            }
            return;
    }
}

// Header numbers are taken only as unsigned 32-bit numbers, their bits stored unchanged.
template <class Field>
bool readHeaderNumber(rapidjson::Value& object, const char* name, Field& out) {
    // On false the field is not touched, so it keeps the zero that FromJson set beforehand.
    uint32_t number = 0;
    if (!uintFromJson(object, number, name)) {
        return false;
    }
    // Copying the bits lets a signed field take the whole unsigned range: 4294967295 becomes -1 in
    // a 32-bit signed field, and ToJson casts it back to 4294967295. Field must be at least four
    // bytes wide.
    std::memcpy(&out, &number, sizeof(number));
    return true;
}

// Treats an explicit JSON null like a missing member, so that callers fall back to their default
// or to the next name. The value must already be known to be an object.
bool isPresent(rapidjson::Value& object, const char* name) {
    return object.HasMember(name) && !object[name].IsNull();
}

// Clears the buffer and the length taken from the header first, so buf_length always describes the
// decoded block and never a number claimed by the JSON. If decoding fails, the container is left
// empty.
void readBytes(rapidjson::Value& member, TResultContainer& out) {
    unsigned char* data = nullptr;
    unsigned long length = 0;
    out.buffer = nullptr;
    out.buf_length = 0;
    // From here on the container owns the decoded block.
    if (FromBase64(member, data, length) && data != nullptr) {
        out.buffer = data;
        out.buf_length = static_cast<uint32_t>(length);
    }
}

// Reads an image either from the object itself, when it has an "image" member, or from the first
// of three named members. With a holder, further records produced while reading the image are
// handed on to it. The container's light and page_idx must be set before the call, as those
// records take them over.
bool readRawImage(rapidjson::Value& object, TResultContainer& out, RclHolder* holder) {
    TRawImageContainer image{};
    bool result = false;
    if (object.HasMember("image")) {
        result = FromJson(object, image, nullptr);
    } else {
        rapidjson::Value* value = nullptr;
        // The order sets the priority. The test is HasMember, so a first name that is present but
        // null still ends the search, and the later names are not tried.
        for (const char* name : {"RawImageContainer", "FileImageData", "ImageData"}) {
            if (object.HasMember(name)) {
                value = &object[name];
                break;
            }
        }
        if (value != nullptr && holder == nullptr) {
            result = FromJson(*value, image, nullptr);
        } else if (value != nullptr) {
            // The image reader works on a temporary holder that is lent the caller's records of
            // type 51. Whatever else it holds afterwards came from reading the image, which is how
            // the new records are told apart from those already in the caller's holder.
            RclHolder temporary;
            const std::vector<TResultContainer*> parameters = holder->getRcList(51);
            for (TResultContainer* const container : parameters) {
                temporary.addNoCopy(*container);
            }
            result = FromJson(*value, image, &temporary);
            // Removed by type: each removal moves the records that pointers from a lookup would
            // still point at.
            temporary.remove(51);
            // The new records take the page of the container being read, and those of type 1 also
            // its light, so they stay grouped with the image they came from.
            for (TResultContainer* const container : temporary.getRcList()) {
                container->page_idx = out.page_idx;
                if (container->result_type == 1) {
                    container->light = out.light;
                }
                // The caller's holder gets a duplicate and its ownership, because the temporary
                // holder ends with this block.
                TResultContainer copy{};
                Duplicate(container, static_cast<unsigned int>(out.page_idx), copy);
                holder->addWithOwnership(copy);
            }
        }
    }
    // The image is kept only with both blocks: a header without pixels would be read by every
    // user of the container as if the rows were there.
    if (image.bmi != nullptr && image.bmi->bmiHeader.biWidth != 0 && image.bits != nullptr) {
        // The heap record takes over the bmi and bits pointers of the local image, so this branch
        // must not release them. Any buf_length from the JSON is replaced by the record's size.
        out.buffer = new TRawImageContainer(image);
        out.buf_length = kRawImageRecordLength;
    } else {
        // Releases whichever block was read when the other is missing or the width is 0. Type 0
        // has no row in the table, so a container left without an image is later written with its
        // header only.
        Delete(image);
        if (out.buffer == nullptr) {
            out.result_type = 0;
        }
    }
    // This is the image reader's own result, not a sign that an image was kept: a caller that
    // needs pixels has to look at the buffer. It is false when none of the names was found.
    return result;
}

// Relies on FromJson having zeroed the container and read its header. Only the raw image, bounds
// and chipBlocks forms can return false; for the others a missing or unreadable member still
// counts as success, and only the payload shows the difference.
bool readPayload(rapidjson::Value& object, TResultContainer& out, RclHolder* holder) {
    const Row row = rowOf(out.result_type);
    switch (row.form) {
        case Form::none:
        case Form::chipOnly:
            return true;
        case Form::rawImage:
            return readRawImage(object, out, holder);
        case Form::bytes:
            readBytes(GetMember(object, row.read), out);
            return true;
        case Form::wordOut:
            // The container model keeps this type's buffer as a bare word and never frees it, so
            // a decoded byte block would be lost: it is decoded and dropped, the payload stays empty.
            readBytes(GetMember(object, row.read), out);
            // When nothing was decoded the buffer is null here, and delete[] on null does nothing.
            delete[] static_cast<unsigned char*>(out.buffer);
            out.buffer = nullptr;
            out.buf_length = 0;
            return true;
        case Form::textOrJson: {
            rapidjson::Value& member = GetMember(object, row.read);
            // An object is kept as its own text, while any other value goes through the base64
            // reader, which matches how writePayload writes this form.
            if (member.IsObject()) {
                unsigned char* data = nullptr;
                unsigned long length = 0;
                if (FromValueAsString(member, data, length)) {
                    out.buffer = data;
                    if (length != 0) {
                        out.buf_length = static_cast<uint32_t>(length);
                    }
                }
            } else {
                readBytes(member, out);
            }
            return true;
        }
        case Form::record:
        case Form::chipImages: {
            // Types 28, 40 and 41 get their name from GetJsonMemberName, the rest from the table.
            // Every row of these two forms must have a read name, because it is turned into a
            // std::string, which cannot be built from null.
            const std::string name = GetJsonMemberName(static_cast<unsigned int>(out.result_type));
            readRecord(GetMember(object, name.empty() ? row.read : name), out);
            return true;
        }
        case Form::word: {
            uint32_t word = 0;
            uintFromJson(object, word, row.read);
            // The pointer now holds a number, not an address, and must not be dereferenced. A
            // missing member gives 0 and so a null buffer.
            out.buffer = reinterpret_cast<void*>(static_cast<uintptr_t>(word));
            return true;
        }
        case Form::docsList: {
            rapidjson::Value& list = GetMember(object, row.read);
            // The length from the header is dropped before the checks, so a missing, non-array or
            // empty list leaves no payload and no stale length.
            out.buffer = nullptr;
            out.buf_length = 0;
            if (!list.IsArray()) {
                return true;
            }
            const rapidjson::SizeType count = list.Size();
            if (count == 0) {
                return true;
            }
            // One byte block, as the container model copies and releases these payloads.
            auto* const block = new unsigned char[size_t{count} * kCandidateBytes]();
            // The block is zero-filled, so an element that cannot be read stays a zero candidate
            // in its place and the positions of the others do not shift. Three elements give 3 *
            // 60 = 180 bytes.
            auto* const candidates = reinterpret_cast<TOneCandidate*>(block);
            // Attached before the elements are read, so whatever the reader hangs on a candidate
            // already belongs to the container.
            out.buffer = block;
            out.buf_length = count * kCandidateBytes;
            for (rapidjson::SizeType i = 0; i < count; ++i) {
                FromJson(list[i], candidates[i]);
            }
            return true;
        }
        case Form::bounds: {
            auto* const bounds = new TBoundsResult();
            out.buffer = bounds;
            // The names are tried in this order whatever the result type: a container of type 61
            // that has both "DocumentPosition" and "MrzPosition" is read from the first. A null
            // member is passed over.
            for (const char* name : {"DocumentPosition", "BarcodePosition", "MrzPosition", "BoundsResult"}) {
                if (isPresent(object, name)) {
                    FromJson(object[name], *bounds);
                    return true;
                }
            }
            // The zero-filled record stays attached although the result is false, so the caller
            // has to release the container after a failure too.
            return false;
        }
        case Form::chipBlocks: {
            auto* const blocks = new TDocBinaryInfo();
            out.buffer = blocks;
            for (const char* name : {"TDocBinaryInfo", "RFID_RAW_DATA"}) {
                if (object.HasMember(name)) {
                    if (!FromJson(object[name], *blocks)) {
                        // The pointer is cleared straight after the release, otherwise releasing
                        // the container would free the blocks a second time.
                        Delete(blocks);
                        out.buffer = nullptr;
                        return false;
                    }
                    return true;
                }
            }
            // Neither name being present is not a failure: the container keeps an empty,
            // zero-filled record.
            return true;
        }
    }
    return true;
}

// Writes the value without added whitespace. The string is built from the buffer's size, so its
// length does not depend on a search for the terminating zero.
std::string compactText(const rapidjson::Value& object) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    object.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

// The header numbers are written for every container; the text and the payload only when there is
// something to write. The returned value keeps its strings and members in the allocator's memory,
// so it must not be used after the allocator is gone. XML_length is not written, as the reader
// takes it from the text.
rapidjson::Value ToJson(TResultContainer const& container, Allocator& allocator) {
    rapidjson::Value object(rapidjson::kObjectType);
    // The casts to unsigned match readHeaderNumber, which accepts unsigned numbers only: a
    // negative field written with its sign would be refused on the way back.
    object.AddMember("result_type", static_cast<uint32_t>(container.result_type), allocator);
    object.AddMember("light", static_cast<uint32_t>(container.light), allocator);
    object.AddMember("buf_length", static_cast<uint32_t>(container.buf_length), allocator);
    object.AddMember("list_idx", static_cast<uint32_t>(container.list_idx), allocator);
    object.AddMember("page_idx", static_cast<uint32_t>(container.page_idx), allocator);
    const char* const xml = container.XML_buffer;
    if (xml != nullptr && container.XML_length != 0) {
        // Image records keep their exposure in XML_length: the text ends at its zero at the latest.
        const auto length = static_cast<rapidjson::SizeType>(strnlen(xml, container.XML_length));
        // The text is copied into the allocator, so the JSON value does not depend on the
        // container's own buffer.
        object.AddMember("XML_buffer", rapidjson::Value(xml, length, allocator), allocator);
    }
    if (container.buffer != nullptr) {
        writePayload(container, object, allocator);
    }
    return object;
}

std::string ToJson(TResultContainer const& container) {
    // Declared before the value so that it outlives it; the text is complete before either is
    // destroyed.
    Allocator allocator;
    const rapidjson::Value object = ToJson(container, allocator);
    if (object.MemberCount() == 0) {
        return {};
    }
    return compactText(object);
}

// A null container gives an empty string, not the JSON text null.
std::string ToJson(TResultContainer const* container) {
    return container != nullptr ? ToJson(*container) : std::string();
}

std::string ToJson(TResultContainer const* container, common::uuids::Guid const& transactionId,
                   std::string const& text1, std::string const& text2, std::string const& text3,
                   std::string const& text4, std::string const& text5) {
    if (container == nullptr) {
        return {};
    }
    Allocator allocator;
    rapidjson::Value object = ToJson(*container, allocator);
    // Added after the header and payload, so "Info" comes last in the text.
    AddSystemInfo(object, allocator, transactionId, text1, text2, text3, text4, text5);
    return compactText(object);
}

void AddSystemInfo(rapidjson::Value& object, Allocator& allocator, common::uuids::Guid const& transactionId,
                   std::string const& text1, std::string const& text2, std::string const& text3,
                   std::string const& text4, std::string const& text5) {
    // A value that is not an object, or has no members, is left as it is, so an empty result does
    // not turn into one that holds nothing but "Info". RapidJSON does not look for duplicates when
    // adding, so a second call on the same object would give it two "Info" members.
    if (!object.IsObject() || object.MemberCount() == 0) {
        return;
    }
    object.AddMember("Info", getSystemInfo(allocator, transactionId, text1, text2, text3, text4, text5),
                     allocator);
}

// An empty string tells readPayload to use the table's read name. The three names here repeat the
// rows for 28, 40 and 41, and must change together with them, or these types would be written
// under one name and read under another.
std::string GetJsonMemberName(unsigned int resultType) {
    switch (resultType) {
        case 28:
            return "DatabaseCheck";
        case 40:
            return "FaceDatabaseCheck";
        case 41:
            return "FingerprintDatabaseCheck";
        default:
            return {};
    }
}

// Reads the type first, because the default light and the form of the payload depend on it, and
// the payload last, because image reading passes the light and page on to other records. The
// result may be false with a payload already attached.
bool FromJson(rapidjson::Value& object, TResultContainer& out, RclHolder* holder) {
    // Overwrites the container without releasing anything, so it must not own a payload or text on
    // entry. A value that is not an object, or is empty, leaves it all zero.
    std::memset(&out, 0, sizeof(out));
    if (!object.IsObject() || object.MemberCount() == 0) {
        return false;
    }
    if (isPresent(object, "result_type")) {
        // A missing or null type means 1. A type that is present but not an unsigned number leaves
        // 0 instead, which has no payload, and the read still succeeds.
        readHeaderNumber(object, "result_type", out.result_type);
    } else {
        out.result_type = 1;
    }
    if (isPresent(object, "light")) {
        readHeaderNumber(object, "light", out.light);
    } else if (out.result_type == 1 || out.result_type == 2 || out.result_type == 16 ||
               out.result_type == 23) {
        // The other types keep a light of 0 when the JSON gives none, including 24 and 66, which
        // are also read as raw images.
        out.light = kLightWhite;
    }
    // Only a starting value: the byte forms, the docs list and a kept image replace it with the
    // real length, while record forms leave the number from the JSON in place.
    readHeaderNumber(object, "buf_length", out.buf_length);
    // Stands only when no text follows, as for image records that use this field for their
    // exposure; a non-empty "XML_buffer" below replaces it.
    readHeaderNumber(object, "XML_length", out.XML_length);
    readHeaderNumber(object, "list_idx", out.list_idx);
    readHeaderNumber(object, "page_idx", out.page_idx);
    rapidjson::Value& xml = GetMember(object, "XML_buffer");
    if (xml.IsString()) {
        // A JSON string may contain an escaped zero character, so the text is cut at the first one
        // and the stored length agrees with what C string functions see.
        const size_t length = strnlen(xml.GetString(), xml.GetStringLength());
        if (length != 0) {
            // The extra byte and the zero fill supply the terminator: "abc" takes 4 bytes and is
            // stored with an XML_length of 3. The container owns this block.
            char* const text = new char[length + 1]();
            std::memcpy(text, xml.GetString(), length);
            out.XML_buffer = text;
            out.XML_length = static_cast<uint32_t>(length);
        }
    }
    return readPayload(object, out, holder);
}

}  // namespace common::container::json

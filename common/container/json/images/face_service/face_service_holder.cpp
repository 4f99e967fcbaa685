// Gathering the face-service data from a holder of results: the personal and device data sent as
// metadata, one portrait per face type encoded as JPEG, and the live capture's depth map. It reads
// page descriptions and encodes through the imaging library, so it sits above the JSON codec.
#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/json/images/face_service_json.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/container/records_text_result.h"
#include "common/strings/string_utils.h"
#include "common/system/guid.h"
#include "common/system/quorvex_config.h"
#include "imaging/image_helper.h"
#include "imaging/imaging_command_records.h"
#include "imaging/imaging_types.h"
#include "rclhelp/container_list.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/image_geometry.h"

namespace common::container {

namespace {

using ImageEntry = ServiceDataSerialization::ImageEntry;

// Collects what the face service needs from one holder: the constructor fills the metadata from
// the lexical analysis, device and processing-parameter containers, then walks the containers once
// more for portraits and the depth map. The ages are read back from the metadata for the image
// entries, so the metadata has to be complete before that walk. AddImageRecord keeps one entry per
// face type and stores a pointer to the holder's image beside its own JPEG bytes. The holder must
// therefore outlive the use of those image pointers.
constexpr int kPortraitField = 201;
constexpr int kPagePortraitField = 210;
constexpr int kSecondPortraitMark = 205;
constexpr int kPortraitQuality = 85;
// The raw-image record a container of result type 1 carries, as the imaging commands expect it.
constexpr uint32_t kRawImageLength = 8;

eInputFaceType face(int value) {
    return static_cast<eInputFaceType>(value);
}

// The first match in list order counts; further containers of the same type are ignored. The
// pointer leads into the list and is valid only as long as the list is.
TResultContainer const* firstOfType(TResultContainerList const& list, int type) {
    for (uint32_t i = 0; list.List != nullptr && i < list.Count; ++i) {
        if (list.List[i].result_type == type)
            return &list.List[i];
    }
    return nullptr;
}

// The order is the ranking of the sources: RFID, MRZ, barcode, then visual. The first pointer that
// is set decides, even when its text is empty.
std::string firstText(TVerifiedFieldMap const& field) {
    for (char const* text : {field.Field_RFID, field.Field_MRZ, field.Field_Barcode, field.Field_Visual}) {
        if (text != nullptr)
            return text;
    }
    return std::string();
}

// The number made of the text's first four digits.
int yearOf(std::string const& date) {
    // Needs a text that begins with the year: "2031-05-17" gives 2031, but "17.05.2031" would give
    // 1705. Without digits the result is 0.
    int year = 0;
    int digits = 0;
    for (char c : date) {
        if (digits == 4)
            break;
        if (std::isdigit(static_cast<unsigned char>(c))) {
            year = year * 10 + (c - '0');
            ++digits;
        }
    }
    return year;
}

void addPersonalData(TResultContainerList const& list, Json::Value& metadata) {
    TResultContainer const* const container = firstOfType(list, ZAVO_ResultType_OCRLexicalAnalyze);
    if (container == nullptr || container->buffer == nullptr)
        return;
    auto const& fields = *static_cast<TListVerifiedFields const*>(container->buffer);
    // Both dates are held back until the loop ends, since the fields may come in either order and
    // the age at expiry needs both.
    std::string expiry;
    std::string birth;
    for (uint32_t i = 0; fields.pFieldMaps != nullptr && i < fields.Count; ++i) {
        TVerifiedFieldMap const& field = fields.pFieldMaps[i];
        const std::string value = firstText(field);
        if (value.empty())
            continue;
        switch (field.FieldType) {
            case 3:
                if (fields.pDateFormat != nullptr) {
                    expiry = StringUtils::convertDate(value, fields.pDateFormat, true);
                }
                break;
            case 5:
                if (fields.pDateFormat != nullptr) {
                    birth = StringUtils::convertDate(value, fields.pDateFormat, true);
                }
                break;
            case 12:
                metadata["sex"] = value;
                break;
            case 26:
                metadata["nationality"] = value;
                break;
            case 185:
                metadata["age"] = StringUtils::toInt(value, 10);
                break;
            case 522:
                metadata["ageAtIssue"] = StringUtils::toInt(value, 10);
                break;
            default:
                break;
        }
    }
    // Only the years are subtracted: an expiry in 2031 and a birth in 1990 give 41, whatever the
    // month and day. A missing date, or a list without a date format, leaves the member out.
    if (!expiry.empty() && !birth.empty())
        metadata["ageAtExpiry"] = yearOf(expiry) - yearOf(birth);
}

void addDeviceData(TResultContainerList const& list, Json::Value& metadata) {
    TResultContainer const* const container = firstOfType(list, ZAVO_ResultType_DeviceInfo);
    if (container == nullptr || container->buffer == nullptr)
        return;
    auto const& device = *static_cast<TQuorvexDeviceProperties const*>(container->buffer);
    const std::string serial = device.LabelSerialNumberStr != nullptr ? device.LabelSerialNumberStr : "";
    const std::string guid = common::uuids::to_string(common::uuids::Guid(device.CameraGuid));
    metadata["serial"] = serial;
    metadata["guid"] = guid;
    const auto type = static_cast<int>(device.DeviceType);
    if (type != -1 && !rclhelp::isThirdPartyDevice(type)) {
        // In the 36-character form the hyphens stand at 8, 13, 18 and 23; removing the one at 23
        // leaves 35 characters.
        std::string container_ = StringUtils::toUpper(guid);
        // The container name joins the GUID's last two groups.
        if (container_.size() >= 24 && container_[23] == '-')
            container_.erase(23, 1);
        metadata["container"] = container_;
    } else {
        metadata["container"] = serial;
    }
}

void addTag(TResultContainerList const& list, Json::Value& metadata) {
    TResultContainer const* const container = firstOfType(list, ZAVO_ResultType_Internal_ProcessParams);
    if (container == nullptr || container->buffer == nullptr)
        return;
    // This buffer holds a Json::Value object itself, not text. The const reference matters:
    // looking up a missing tag then returns null without adding a member to the holder's
    // parameters.
    auto const& parameters = *static_cast<Json::Value const*>(container->buffer);
    if (!parameters.isObject())
        return;
    Json::Value const& tag = parameters["tag"];
    if (tag.isString() && !tag.asString().empty())
        metadata["tag"] = tag.asString();
}

int intMember(Json::Value& metadata, char const* name) {
    if (!metadata.isObject())
        return 0;
    // The lookup adds a null member when there is none: the requests always carry both ages.
    Json::Value const& value = metadata[name];
    // A null, a text or a number outside int gives 0, so an unknown age and age 0 look the same to
    // the image entries.
    return value.isInt() ? value.asInt() : 0;
}

// Whether the description lets this field take part in the comparison.
bool comparedByDescription(Json::Value const& description, int fieldType, int faceType) {
    if (!description.isObject())
        return false;
    Json::Value const& document = description["document"];
    if (!document.isObject())
        return false;
    Json::Value const& rects = document["graphicRects"];
    if (!rects.isArray())
        return false;
    for (Json::Value const& rect : rects) {
        if (!rect.isObject())
            continue;
        Json::Value const& type = rect["fieldType"];
        Json::Value const& compare = rect["comparePortrait"];
        if (!type.isInt() || !compare.isBool() || !compare.asBool())
            continue;
        const int value = type.asInt();
        // A rectangle marked for comparison counts when it names the field itself. For face type 7
        // one marked 205 counts as well, so field 201 from a barcode passes with either 201 or
        // 205.
        if (value == fieldType || (value == kSecondPortraitMark && faceType == 7))
            return true;
    }
    return false;
}

// Wraps the image in a temporary container without copying it, so that container must not be
// cleared: the image belongs to the caller. A failure of the encoder, exceptions included, gives
// an empty vector, and the response readers take empty bytes of a live portrait as no live image.
std::vector<unsigned char> encodePortrait(TRawImageContainer* image) {
    std::vector<unsigned char> bytes;
    try {
        TResultContainer source{};
        source.result_type = ZAVO_ResultType_RawImage;
        source.light = 0;
        source.buf_length = kRawImageLength;
        source.buffer = image;
        uint8_t* block = nullptr;
        uint32_t length = 0;
        imaging::QI_SaveFileParameters parameters{};
        parameters.format = imaging::QI_Format_Jpeg;
        parameters.quality = kPortraitQuality;
        parameters.container = &source;
        parameters.outBuffer = &block;
        parameters.outLength = &length;
        CImageHelperLib helper;
        if (helper.WriteToBuffer(&parameters) == imaging::QI_Result_Ok) {
            std::unique_ptr<uint8_t[]> owned(block);
            if (owned != nullptr)
                bytes.assign(owned.get(), owned.get() + length);
        }
    } catch (...) {
        bytes.clear();
    }
    return bytes;
}

// Adds the first usable field of the wanted type from the graphics container, unless the face type
// already has an entry. A field needs both its bitmap header and its bits. The page selects whose
// document description is consulted.
void AddImageRecord(TDocGraphicsInfo const* graphics, eGraphicFieldType fieldType, eInputFaceType faceType,
                    std::vector<ImageEntry>& images, bool flip, int age, RclHolder const& holder, int page) {
    for (ImageEntry const& entry : images) {
        if (std::get<0>(entry) == faceType)
            return;
    }
    RclHolder pageHolder(holder.getRcListByPage(page), true);
    Json::Value description;
    rclhelp::docdesc::getDocDescFromContainer(pageHolder, description);
    if (fieldType != kPortraitField && description.empty())
        return;

    // Face types 1, 2, 3 and 5 take the first usable field. The others, 6 and 7 in this code, also
    // need a rectangle in the description that asks for comparison.
    const bool takenAtOnce = faceType == 1 || faceType == 2 || faceType == 3 || faceType == 5;
    for (uint32_t i = 0; graphics != nullptr && graphics->pArrayFields != nullptr && i < graphics->nFields;
         ++i) {
        TDocGraphicField& field = graphics->pArrayFields[i];
        if (field.FieldType != fieldType || field.image.bmi == nullptr || field.image.bits == nullptr)
            continue;
        if (!takenAtOnce) {
            if (description.empty() || !comparedByDescription(description, field.FieldType, faceType))
                continue;
        }
        images.emplace_back(faceType, &field.image, encodePortrait(&field.image), flip, age);
        return;
    }
    // A live portrait without a usable image still gets an entry with a null image and no bytes.
    // The response readers find it and can report the missing live image as a failed check.
    if (faceType == 3)
        images.emplace_back(faceType, nullptr, std::vector<unsigned char>(), flip, age);
}

// The depth capture's JSON text: the map and its scale at the top, or in the first image.
void readDepth(TResultContainer const& container, std::string& depthData, double& depthScale) {
    if (container.buffer == nullptr || container.buf_length == 0)
        return;
    Json::Value depth;
    jsoncpp::convert(std::string(static_cast<char const*>(container.buffer), container.buf_length), depth);
    if (!depth.isObject())
        return;
    // A map at the top wins and ends the search. A scale that is missing or not a number leaves
    // depthScale at its earlier value.
    if (depth["dataDepth"].isString()) {
        depthData = depth["dataDepth"].asString();
        if (depth["depthScale"].isNumeric())
            depthScale = depth["depthScale"].asDouble();
        return;
    }
    Json::Value const& images = depth["images"];
    if (!images.isArray() || images.empty())
        return;
    Json::Value const& first = images[0];
    if (!first.isObject())
        return;
    // Here a missing map empties depthData, whereas the early returns above leave it as it was.
    depthData = first["dataDepth"].isString() ? first["dataDepth"].asString() : std::string();
    if (first["depthScale"].isNumeric())
        depthScale = first["depthScale"].asDouble();
}

}  // namespace

ServiceDataSerialization::ServiceDataSerialization(RclHolder const& holder, bool flip, bool pageFields) {
    TResultContainerList const& list = holder;
    Json::Value gathered;
    addPersonalData(list, gathered);
    addDeviceData(list, gathered);
    addTag(list, gathered);
    // This assignment makes the metadata an object even when the holder gave nothing, so that
    // intMember can add the two age members below.
    gathered["computerName"] = common::QuorvexConfig::GetCompName();
    metadata = std::move(gathered);

    if (list.List == nullptr)
        return;
    const int age = intMember(metadata, "age");
    const int issueAge = intMember(metadata, "ageAtIssue");

    for (uint32_t i = 0; i < list.Count; ++i) {
        TResultContainer const& container = list.List[i];
        // The cast is made before the type is known; only the graphics cases use the pointer,
        // while the byte array case reads the container instead.
        auto const* graphics = static_cast<TDocGraphicsInfo const*>(container.buffer);
        const auto portrait = static_cast<eGraphicFieldType>(kPortraitField);
        // The age handed on depends on the source: face types 1, 2, 6 and 7 carry the age at
        // issue, the live portrait the current age, and type 5 gets 0.
        switch (container.result_type) {
            case ZAVO_ResultType_Graphics:
                AddImageRecord(graphics, portrait, face(1), images, flip, issueAge, holder, 0);
                if (pageFields) {
                    // Gives the page's own containers, so the description of this page decides
                    // about field 210. The temporary holder may go afterwards, because the entry
                    // points into the original list.
                    RclHolder pageHolder;
                    rclhelp::GetRclForPage(&list, container.page_idx, pageHolder);
                    AddImageRecord(graphics, static_cast<eGraphicFieldType>(kPagePortraitField), face(6),
                                   images, flip, issueAge, pageHolder, container.page_idx);
                }
                break;
            case ZAVO_ResultType_BarCodes_ImageData:
                AddImageRecord(graphics, portrait, face(7), images, flip, issueAge, holder,
                               container.page_idx);
                break;
            case ZAVO_ResultType_LivePortrait:
                AddImageRecord(graphics, portrait, face(3), images, flip, age, holder, 0);
                break;
            case ZAVO_ResultType_ExtPortrait:
                AddImageRecord(graphics, portrait, face(5), images, flip, 0, holder, 0);
                break;
            case RFID_ResultType_RFID_ImageData:
                AddImageRecord(graphics, portrait, face(2), images, flip, issueAge, holder, 0);
                break;
            case ZAVO_ResultType_Internal_ByteArray:
                readDepth(container, depthData, depthScale);
                break;
            default:
                break;
        }
    }
}

}  // namespace common::container

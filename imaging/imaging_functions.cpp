// The buffer and parameter commands, the rotation code tables and the matrix decoder. The buffer
// commands only forward to the raw buffer operations; the parameter command reaches every codec
// object in their fixed order.
#include "imaging/imaging_functions.h"

#include <json/value.h>
#include <opencv2/core.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/jsoncpp_convert.h"
#include "imaging/codec_objects.h"
#include "imaging/image_loading.h"
#include "imaging/image_saving.h"
#include "imaging/imaging_command_records.h"
#include "imaging/imaging_commands.h"
#include "imaging/imaging_owners.h"
#include "imaging/raw_buffer_operations.h"

namespace imaging {

namespace {

// Serves the commands that write images or work on raw pixel buffers, and offers some of the same
// operations as plain functions. runWriteAndBufferCommand picks a handler by command number and
// reads parameters.in as the type that number implies; the buffer handlers refuse a null record,
// then pass its fields on. imdecode goes the other way: it fills a record itself and enters
// through ExecuteCommand. The only lasting state changed here is the maximum side stored in the
// codec objects, so SetParameters also affects later decodes by other callers of those codecs.
template <class Record>
Record* recordOf(QI_Parameters& parameters) {
    // The cast is unchecked: the command number alone decides the record type, so each case must
    // name the type its callers pass. A null pointer stays null for the handlers to test.
    return static_cast<Record*>(parameters.in);
}

eQI_Results resizeBuffer(QI_ResizeBufferParameters* p) {
    if (p == nullptr) {
        return QI_Result_BadParameter;
    }
    return ResizeImage(p->src, p->bitCount, p->width, p->height, p->dst, p->dstWidth, p->dstHeight,
                       p->linear);
}

eQI_Results cropBuffer(QI_CropBufferParameters* p) {
    if (p == nullptr) {
        return QI_Result_BadParameter;
    }
    return static_cast<eQI_Results>(
        common::images::CropImage(p->buffer, p->bitCount, p->width, p->height, p->rect));
}

eQI_Results flipBuffer(QI_FlipBufferParameters* p) {
    if (p == nullptr) {
        return QI_Result_BadParameter;
    }
    return FlipImage(p->buffer, p->bitCount, p->width, p->height, p->mode);
}

eQI_Results rotateBuffer(QI_RotateBufferParameters* p) {
    if (p == nullptr) {
        return QI_Result_BadParameter;
    }
    return static_cast<eQI_Results>(
        common::images::RotateImage(p->buffer, p->bitCount, p->width, p->height, p->rotation));
}

}  // namespace

// The limit is stored in each codec object, so every one has to be told; a codec left out would
// keep its earlier limit.
void SetMaxImageSide(uint32_t side) {
    for (CImageCodec* codec : allCodecs()) {
        codec->setMaxImageSide(side);
    }
}

eQI_Results SetParameters(const char* json) {
    if (json == nullptr) {
        return QI_Result_BadParameter;
    }
    Json::Value document;
    // Whatever a failed parse left behind is dropped. A null value is no object, so the codecs
    // keep their limits and the call still returns Ok.
    if (common::container::jsoncpp::convert(json, document) != common::container::jsoncpp::parsed) {
        document = Json::Value();
    }
    // jsoncpp throws on access by name into an array or a number, hence this test first.
    if (document.isObject()) {
        Json::Value const& side = document["maxImageSide"];
        // {"maxImageSide": 2000} sets 2000 on all codecs, while -1, "2000" or a missing member
        // fails the test and sets nothing.
        if (side.isUInt()) {
            SetMaxImageSide(side.asUInt());
        }
    }
    return QI_Result_Ok;
}

eQI_Results ResizeImage(const uint8_t* src, int bitCount, int width, int height, const uint8_t* dst,
                        int dstWidth, int dstHeight, bool linear) {
    // The enum has a fixed 32-bit base, so the cast also carries codes without an enumerator, such
    // as 10.
    return static_cast<eQI_Results>(
        common::images::ResizeImage(src, bitCount, width, height, dst, dstWidth, dstHeight, linear));
}

eQI_Results CropImage(const uint8_t* buffer, int bitCount, int width, int height, tagRECT rect) {
    // The operation works in place and takes a mutable pointer. Despite the const in the
    // signature, the buffer must be writable memory.
    return static_cast<eQI_Results>(
        common::images::CropImage(const_cast<uint8_t*>(buffer), bitCount, width, height, rect));
}

eQI_Results FlipImage(const uint8_t* buffer, int bitCount, int width, int height, eQI_FlipModes mode) {
    return static_cast<eQI_Results>(
        common::images::FlipImage(const_cast<uint8_t*>(buffer), bitCount, width, height, mode));
}

eQI_Results imdecode(const uint8_t* data, uint64_t size, cv::Mat& image, bool grayscale, bool flip) {
    if (data == nullptr || size == 0) {
        return QI_Result_BadParameter;
    }
    TResultContainer* decoded = nullptr;
    // The record wants a mutable pointer, hence the const_cast; light 0 selects the default light.
    QI_LoadFileBufferParameters buffer{const_cast<uint8_t*>(data), size, 0};
    QI_Parameters parameters{&buffer, &decoded};
    eQI_Results result = ExecuteCommand(QI_Command_LoadBuffer, &parameters);
    // Ownership is taken before the result is looked at, so the container is released on every
    // return below, including a failed grey conversion.
    LibraryContainer const owner(decoded);
    if (result == QI_Result_Ok && grayscale) {
        result = MakeGrayscale(decoded);
    }
    if (result != QI_Result_Ok) {
        return result;
    }
    // copyTo gives the caller's matrix its own pixels, so it stays valid after the owner releases
    // the container on return.
    common::container::wrapByMat(*decoded).copyTo(image);
    if (flip) {
        // Flip code 0 reverses the row order: in a 480-row image, row 0 becomes row 479.
        cv::flip(image, image, 0);
    }
    return QI_Result_Ok;
}

namespace angle {

// Angles are matched exactly and not normalised: 450 and -90 both give 0, not a quarter turn.
eQI_Rotations convert(int degrees) {
    switch (degrees) {
        case 90:
            return QI_Rotation_90;
        case 180:
            return QI_Rotation_180;
        case 270:
            return QI_Rotation_270;
        default:
            return static_cast<eQI_Rotations>(0);
    }
}

eQI_Rotations convert(eZAVO_Orientation orientation) {
    switch (orientation) {
        case ZAVO_Orientation_180:
            return QI_Rotation_180;
        case ZAVO_Orientation_270:
            return QI_Rotation_270;
        case ZAVO_Orientation_90:
            return QI_Rotation_90;
        default:
            return static_cast<eQI_Rotations>(0);
    }
}

// Inverse of the overload above for the three turns: ZAVO_Orientation_90 becomes QI_Rotation_90
// and comes back as ZAVO_Orientation_90.
eZAVO_Orientation convert(eQI_Rotations rotation) {
    switch (rotation) {
        case QI_Rotation_90:
            return ZAVO_Orientation_90;
        case QI_Rotation_180:
            return ZAVO_Orientation_180;
        case QI_Rotation_270:
            return ZAVO_Orientation_270;
        default:
            return ZAVO_Orientation_0;
    }
}

}  // namespace angle

namespace detail {

// Only parameters.in is used here; parameters.out is neither read nor set.
eQI_Results runWriteAndBufferCommand(eQI_Commands command, QI_Parameters& parameters) {
    switch (command) {
        case QI_Command_SaveFile:
            return SaveContainerToFile(recordOf<QI_SaveFileParameters>(parameters));
        case QI_Command_SaveDirectory:
            return SaveContainerListToDir(recordOf<QI_SaveFileParameters>(parameters));
        case QI_Command_SaveBuffer:
            return SaveContainerToBuffer(recordOf<QI_SaveFileParameters>(parameters));
        case QI_Command_ResizeBuffer:
            return resizeBuffer(recordOf<QI_ResizeBufferParameters>(parameters));
        case QI_Command_CropBuffer:
            return cropBuffer(recordOf<QI_CropBufferParameters>(parameters));
        case QI_Command_FlipBuffer:
            return flipBuffer(recordOf<QI_FlipBufferParameters>(parameters));
        case QI_Command_RotateBuffer:
            return rotateBuffer(recordOf<QI_RotateBufferParameters>(parameters));
        case QI_Command_SetParameters:
            // For this command the input pointer is the JSON text itself, not a record that holds
            // it.
            return SetParameters(static_cast<const char*>(parameters.in));
        default:
            return QI_Result_BadParameter;
    }
}

}  // namespace detail

}  // namespace imaging

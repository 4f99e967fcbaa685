// The evidence for a page's orientation is tried in a fixed order (document type, then the
// machine-readable zone, then face detection) and the first kind present decides. Pages are
// turned through borrowing holders, so the list's own payloads and images are the ones turned.
#include "common/container/rotation/upright_correction.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/container/copy_conventions.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_checks.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "common/container/rotation/orientation.h"
#include "common/container/rotation/records_rotation.h"
#include "common/log/provider.h"
#include "imaging/raw_buffer_operations.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/payload_access.h"

namespace common::container {

namespace {

// The image-quality check of the type in the list's first image-quality result.
TImageQualityCheck* qualityCheck(TResultContainerList const& list, uint32_t type) {
    auto* const checks = static_cast<TImageQualityCheckList*>(
        rclhelp::getContainerContent(&list, ZAVO_ResultType_InputImageQuality));
    if (checks == nullptr) {
        return nullptr;
    }
    for (size_t i = 0, n = walkCount(checks->Count, checks->List); i < n; ++i) {
        TImageQualityCheck* const check = checks->List[i];
        if (check != nullptr && check->type == type) {
            return check;
        }
    }
    return nullptr;
}

}  // namespace

bool OrientationFromDocType(const TResultContainerList& list, eZAVO_Orientation& orientation) {
    const int documentId = rclhelp::documentIDRecogn(list);
    if (documentId == 0) {
        return false;
    }
    orientation = rotate::convert(rclhelp::docdesc::getRotateAngleForDoc(documentId));
    return true;
}

bool findValidMrz(const TResultContainerList& list) {
    const auto* const text = static_cast<TDocVisualExtendedInfo const*>(
        rclhelp::getContainerContent(&list, ZAVO_ResultType_MRZ_OCR_Extended));
    return text != nullptr && text->nFields != 0;
}

bool OrientationFromMRZ(TResultContainerList list, eZAVO_Orientation& orientation) {
    if (!findValidMrz(list)) {
        return false;
    }
    const auto* const zone = static_cast<TBoundsResult const*>(
        rclhelp::getContainerContent(&list, ZAVO_ResultType_Internal_MrzPosition));
    if (zone == nullptr) {
        return false;
    }
    const int64_t dx = std::llabs(static_cast<int64_t>(zone->LeftTop.x) - zone->RightBottom.x);
    const int64_t dy = std::llabs(static_cast<int64_t>(zone->LeftTop.y) - zone->RightBottom.y);
    // A zone wider than high lies upright; a square diagonal counts as sideways.
    orientation = dx > dy ? ZAVO_Orientation_0 : ZAVO_Orientation_90;
    return true;
}

int convertOrientationFromFaceToDocument(int orientation) {
    switch (orientation) {
        case ZAVO_Orientation_270:
            return ZAVO_Orientation_90;
        case ZAVO_Orientation_90:
            return ZAVO_Orientation_270;
        default:
            return orientation;
    }
}

bool OrientationFromFaceDetection(const TResultContainerList& list, eZAVO_Orientation& orientation) {
    common::log::provider log("OrientationFromFaceDetection()");
    TResultContainer const* const container =
        rclhelp::findFirstContainer(list, ZAVO_ResultType_Internal_FaceDetection);
    if (container == nullptr || container->buffer == nullptr) {
        log("no face container in RCL");
        return false;
    }
    const auto* const faces = static_cast<CRectCandidats const*>(container->buffer);
    if (faces->Count < 1 || faces->Res == nullptr) {
        log("no face candidates in container");
        return false;
    }
    orientation =
        static_cast<eZAVO_Orientation>(convertOrientationFromFaceToDocument(faces->Res[0].Orientation));
    log("orientation from FaceDetection: {}", rotate::convert(orientation));
    return true;
}

eZAVO_Orientation GetFinalDocOrientation(const TResultContainerList& list) {
    common::log::provider log("GetFinalDocOrientation()");
    eZAVO_Orientation orientation = ZAVO_Orientation_0;
    if (OrientationFromDocType(list, orientation)) {
        log("found DocType; orientation {}", rotate::convert(orientation));
        return orientation;
    }
    if (OrientationFromMRZ(list, orientation)) {
        log("found MRZ; orientation {}", rotate::convert(orientation));
        return orientation;
    }
    if (OrientationFromFaceDetection(list, orientation)) {
        log("found FaceDetection; orientation {}", rotate::convert(orientation));
        return orientation;
    }
    return ZAVO_Orientation_0;
}

void CorrectRclRotation(TResultContainerList& list) {
    common::log::provider log("CorrectRclRotation()");
    RclHolder holder(list, true);
    // Uncropped page images keep their frame; the list itself keeps them.
    holder.remove(static_cast<int>(ZAVO_ResultType_RawUncroppedImage));
    const rclhelp::RclHolders pages = rclhelp::splitByPage(holder);
    log("number of pages in RCL: {}", pages.size());
    for (const auto& pageHolder : pages) {
        // A copy of the page's list header: the records it points to are the holder's, and their
        // payloads are the list's.
        TResultContainerList pageList = static_cast<TResultContainerList const&>(*pageHolder);
        const int page = rclhelp::getPage(pageList);
        TResultContainer const* const first = rclhelp::findFirstContainer(pageList, ZAVO_ResultType_RawImage);
        const auto* const image =
            first == nullptr ? nullptr : static_cast<TRawImageContainer const*>(first->buffer);
        if (image == nullptr || image->bmi == nullptr) {
            log("page {}: no image", page);
            continue;
        }
        const int32_t width = image->bmi->bmiHeader.biWidth;
        const int32_t height = image->bmi->bmiHeader.biHeight;
        const eZAVO_Orientation orientation = GetFinalDocOrientation(pageList);
        log("page {}: orienation: {}", page, rotate::convert(orientation));
        if (orientation != ZAVO_Orientation_0) {
            // Coordinates are turned within the page taken lying on its long side.
            const tagSIZE size{std::max(width, height), std::min(width, height)};
            RotateRcl(pageList, orientation, size, {ZAVO_ResultType_Internal_FaceDetection});
        }
    }
}

}  // namespace common::container

namespace common::page {

void rotate180(TResultContainerList& list, tagSIZE size) {
    // Every page image with a record, whatever length its container states: a holder's records
    // carry length 0, and an image left unturned would no longer match its turned results.
    for (uint32_t i = 0; list.List != nullptr && i < list.Count; ++i) {
        TResultContainer& record = list.List[i];
        if (record.result_type == ZAVO_ResultType_RawImage && record.buffer != nullptr) {
            common::images::RotateImage(*static_cast<TRawImageContainer*>(record.buffer),
                                        imaging::QI_Rotation_180);
        }
    }
    for (TResultContainer* const bounds : rclhelp::findContainer(list, ZAVO_ResultType_DocumentPosition)) {
        container::RotateTBoundsResult(static_cast<TBoundsResult*>(bounds->buffer), ZAVO_Orientation_180,
                                       size);
    }
    TImageQualityCheck* const check = container::qualityCheck(list, 0);
    if (check != nullptr) {
        container::RotateTAreaArray(check->areas, ZAVO_Orientation_180, size);
    }
}

}  // namespace common::page

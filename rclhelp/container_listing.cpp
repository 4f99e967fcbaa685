// Each container's line is a formattable value, so its text is made only when the logger takes the
// line; with the logger off the listing costs a flag read.
#include "rclhelp/container_listing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/container/container_copy.h"
#include "common/container/lights.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_device.h"
#include "common/container/records_position.h"
#include "common/container/result_type_names.h"
#include "common/container/vendor_enums.h"
#include "common/log/logger.h"
#include "common/log/provider.h"
#include "common/strings/string_utils.h"

namespace {

// One line of the listing before it becomes text. The record is borrowed and must stay alive until
// the logger has formatted the line.
struct ContainerLine {
    std::size_t position;
    TResultContainer const* record;
};

// Pixels per metre as whole dots per inch, in single precision as the listing always showed them.
int dpiOf(int32_t ppm) {
    // The cast cuts the fraction off and does not round: 11811 pixels per metre come to 299.9994
    // and show as 299 dpi.
    return static_cast<int>(static_cast<float>(ppm) * 25.4f / 1000.0f);
}

template <class Out>
Out appendImage(Out out, TResultContainer const& record) {
    // The light comes first and is printed for every image with a buffer, even when no bitmap
    // header follows.
    out = fmt::format_to(out, ", light: {}",
                         quorvex::light::LightToString(static_cast<eZAVO_Lights>(record.light)));
    // A payload of image-file bytes has no bitmap header to show.
    auto const* const image = common::container::holdsImageFile(record)
                                  ? nullptr
                                  : static_cast<TRawImageContainer const*>(record.buffer);
    // Null here covers both image-file bytes and a raw image without a header; either way the zero
    // values below are printed.
    tagBITMAPINFO const* const info = image == nullptr ? nullptr : image->bmi;
    if (info != nullptr) {
        int32_t const ppm = info->bmiHeader.biXPelsPerMeter;
        int32_t const width = info->bmiHeader.biWidth;
        // The height keeps its sign; by bitmap convention a negative one means the rows run from
        // the top down.
        int32_t const height = info->bmiHeader.biHeight;
        out = fmt::format_to(out, ", ppm: {}({} dpi), W: {}, H: {}", ppm, dpiOf(ppm), width, height);
    } else {
        out = fmt::format_to(out, ", PPM: 0, W: 0, H: 0");
    }
    // This is the word getExposure reads. A stored 0 is treated as no exposure and left out, and
    // the value prints as it is held, without getExposure's cast to int.
    if (record.XML_length != 0) {
        out = fmt::format_to(out, ", exp: {}", record.XML_length);
    }
    return out;
}

}  // namespace

// The specialization has to stand before the log call that formats a ContainerLine, or that call
// would not find it.
template <>
struct fmt::formatter<ContainerLine> {
    // Returning the start accepts a plain {} only; a format specification after a colon would be
    // rejected as an error.
    constexpr auto parse(fmt::format_parse_context& context) { return context.begin(); }

    template <class Context>
    auto format(ContainerLine const& line, Context& context) const {
        // The pointer is followed without a test, so a line must be built over a real record.
        TResultContainer const& record = *line.record;
        auto const type = static_cast<uint32_t>(record.result_type);
        // The common prefix is cut to keep lines short: ZAVO_ResultType_RawImage would show as
        // RawImage.
        std::string const name =
            common::StringUtils::Replace(common::GetResultTypeName(type), "ZAVO_ResultType_", "");
        auto out = fmt::format_to(context.out(), "{}, page: {}, list: {}, type: {}, {}", line.position,
                                  static_cast<uint32_t>(record.page_idx),
                                  static_cast<uint32_t>(record.list_idx), type, name);
        // The buffer is untyped, so result_type alone decides which structure it is read as. A new
        // case must cast to the structure that type really carries; other types print only the
        // common part.
        switch (record.result_type) {
            case ZAVO_ResultType_RawImage:
            case ZAVO_ResultType_RawUncroppedImage:
                // appendImage reads through the buffer, so an image record without one ends after
                // its type name, with no light either.
                if (record.buffer != nullptr) {
                    out = appendImage(out, record);
                }
                break;
            case ZAVO_ResultType_ChosenDocumentTypeCandidate:
                if (auto const* const candidate = static_cast<TOneCandidate const*>(record.buffer)) {
                    int32_t const id = candidate->ID;
                    out = fmt::format_to(out, ", docId: {}", id);
                    // fmt throws on a null character pointer, so the name is printed only when
                    // there is one.
                    if (char const* const documentName = candidate->DocumentName) {
                        out = fmt::format_to(out, ", name: {}", documentName);
                    }
                }
                break;
            case ZAVO_ResultType_DocumentPosition:
                if (auto const* const bounds = static_cast<TBoundsResult const*>(record.buffer)) {
                    // Despite its name this field is printed as pixels per metre and goes through
                    // dpiOf like the original resolution.
                    int32_t const dpi = bounds->Dpi;
                    int32_t const original = bounds->PpmOriginal;
                    int32_t const width = bounds->Width;
                    int32_t const height = bounds->Height;
                    int32_t const format = bounds->docFormat;
                    out = fmt::format_to(
                        out, ", W: {}, H: {}, format: {}, PPM: {}({} dpi), PPM original: {}({} dpi)", width,
                        height, format, dpi, dpiOf(dpi), original, dpiOf(original));
                }
                break;
            case ZAVO_ResultType_Internal_DocFormat: {
                // Here the pointer itself carries the format number and must never be followed. It
                // is narrowed to 32 bits, and a format of 0 is the same as a null buffer, so it is
                // not shown.
                auto const format = static_cast<int32_t>(reinterpret_cast<uintptr_t>(record.buffer));
                if (format != 0) {
                    out = fmt::format_to(out, ", docFormat: {}", format);
                }
                break;
            }
            case ZAVO_ResultType_Internal_DeviceType:
                if (auto const* const device = static_cast<TDeviceType const*>(record.buffer)) {
                    uint32_t const deviceType = device->devType;
                    uint32_t const deviceId = device->devId;
                    out = fmt::format_to(out, ", deviceType: {}, deviceId: {}", deviceType, deviceId);
                }
                break;
            default:
                break;
        }
        return out;
    }
};

namespace rclhelp::debug {

void printAllContainersType(common::container::RclHolder const& holder) {
    common::log::provider log("rclhelp::printAllContainersType");
    printAllContainersType(log, holder);
}

void printAllContainersType(common::log::provider& log, common::container::RclHolder const& holder) {
    if (!common::log::logger::instance()->isEnabled()) {
        return;
    }
    // Sorting works on this local vector of pointers, so the holder keeps its own order.
    std::vector<TResultContainer*> records = holder.getRcList();
    log("rcl contain {} containers:", records.size());
    // Records equal in page and type keep the holder's order. Page and type pairs 1/3, 0/9, 0/1
    // are listed as 0/1, 0/9, 1/3.
    std::stable_sort(records.begin(), records.end(),
                     [](TResultContainer const* a, TResultContainer const* b) {
                         // Pages compare unsigned, as they are printed, so a page of -1 shows as
                         // 4294967295 and comes last.
                         auto const pageA = static_cast<uint32_t>(a->page_idx);
                         auto const pageB = static_cast<uint32_t>(b->page_idx);
                         if (pageA != pageB) {
                             return pageA < pageB;
                         }
                         return static_cast<uint32_t>(a->result_type) < static_cast<uint32_t>(b->result_type);
                     });
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The number is the place in the sorted listing, not the record's place in the holder.
        log("{}", ContainerLine{i, records[i]});
    }
}

}  // namespace rclhelp::debug

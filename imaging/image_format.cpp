// Format detection over the codec table: the extension lookup, the quick signature test run at
// every offset of a buffer search, and the full probes that ask the codec objects in their
// fixed orders.
#include "imaging/image_format.h"

#include <cstring>
#include <cwctype>
#include <limits>
#include <string>

#include "common/fs/path.h"
#include "imaging/image_codec_table.h"
#include "imaging/raw_buffer_operations.h"

namespace imaging {

namespace {

// Runs the probes in order, each on a reset info, until one answers 0; 8 with a reset info when
// none does.
template <class Probe>
eQI_Results probeInOrder(const std::array<const ImageCodecRow*, imageCodecCount>& order, QI_ImageInfo* info,
                         Probe probe) {
    for (const ImageCodecRow* row : order) {
        // A codec may fill some fields before it gives up, so the info is cleared before the next
        // one tries.
        ResetImageInfo(*info);
        if (probe(*row->codec) == QI_Result_Ok) {
            return QI_Result_Ok;
        }
    }
    // Clears what the last failing codec may have left, so a caller does not see half-filled
    // values beside the error.
    ResetImageInfo(*info);
    return QI_Result_UnknownFormat;
}

}  // namespace

void ResetImageInfo(QI_ImageInfo& info) {
    info.width = 0;
    info.height = 0;
    info.xPelsPerMeter = 0;
    info.yPelsPerMeter = 0;
    info.bitCount = 0;
    info.format = QI_Format_Unknown;
}

// The caller borrows the codec object the table points to and must not delete it.
CImageCodec* GetCodec(eQI_ImageFormats format) {
    const ImageCodecRow* row = FindCodecRow(format);
    return row != nullptr ? row->codec : nullptr;
}

// This is a substring search, so the table order decides when several extensions occur:
// "a.png.tif" gives PNG, whose row precedes TIFF. ".JPEG" is lower-cased, misses ".jpg" and
// matches ".jpeg".
eQI_ImageFormats GetFormatFromFileExtension(const wchar_t* text) {
    if (text == nullptr) {
        return QI_Format_Unknown;
    }
    std::wstring lower(text);
    for (wchar_t& c : lower) {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    for (const ImageCodecRow& row : imageCodecTable) {
        for (const wchar_t* extension : row.extensions) {
            if (extension != nullptr && lower.find(extension) != std::wstring::npos) {
                return row.format;
            }
        }
    }
    return QI_Format_Unknown;
}

eQI_ImageFormats GetFormatFromFileName(const wchar_t* path) {
    if (path == nullptr) {
        return QI_Format_Unknown;
    }
    // Passing the extension alone keeps the substring search away from the rest of the path:
    // "scan.bmp.tif" is looked up as ".tif" and gives TIFF, where the whole name would give BMP.
    std::wstring const extension = common::fs::Path16(path).getFileExt();
    return GetFormatFromFileExtension(extension.c_str());
}

bool IsJpeg2000Signature(const uint8_t* data, uint32_t length) {
    static constexpr uint8_t signatureBox[12] = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    static constexpr uint8_t codestreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};
    // The length bound also keeps the 12-byte comparison below inside the buffer; a buffer of
    // exactly 12 bytes is refused.
    if (data == nullptr || length < 13) {
        return false;
    }
    return std::memcmp(data, signatureBox, sizeof signatureBox) == 0 ||
           std::memcmp(data, signatureBox + 8, 4) == 0 || std::memcmp(data, codestreamStart, 4) == 0;
}

eQI_ImageFormats GuessImageFormat(uint8_t* data, int length) {
    // Negative lengths must be stopped before the cast to unsigned, where -1 would become
    // 4294967295.
    if (data == nullptr || length <= 0) {
        return QI_Format_Unknown;
    }
    auto const size = static_cast<uint32_t>(length);
    // The first matching row wins, so a change of quickRank can change the answer for data that
    // two tests accept.
    for (const ImageCodecRow* row : quickCheckOrder()) {
        if (row->signature(data, size)) {
            return row->format;
        }
    }
    return QI_Format_Unknown;
}

eQI_Results GetFileBufferImageInfo(uint8_t* data, int length, QI_ImageInfo* info) {
    if (data == nullptr || length <= 0 || info == nullptr) {
        return QI_Result_BadParameter;
    }
    auto const size = static_cast<uint32_t>(length);
    // The lambda captures by reference, which holds because probeInOrder finishes with it before
    // this function returns.
    return probeInOrder(bufferProbeOrder(), info,
                        [&](CImageCodec& codec) { return codec.GetBufferImageInfo(data, size, info); });
}

eQI_Results GetFileBufferImageInfo(QI_LoadFileBufferParameters* parameters, QI_ImageInfo* info) {
    // The upper bound guards the narrowing to int below: 2147483648 would turn negative. A zero
    // length or null buffer passes here and is refused by the overload that does the work.
    if (parameters == nullptr || info == nullptr ||
        parameters->length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return QI_Result_BadParameter;
    }
    return GetFileBufferImageInfo(parameters->buffer, static_cast<int>(parameters->length), info);
}

eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    // A wrong or unknown extension costs just this first try. For a PNG file named "x.jpg" the
    // JPEG codec fails here, then the fixed order runs from its start, JPEG included, until PNG
    // answers.
    if (GetFileImageInfo(path, info, GetFormatFromFileName(path)) == QI_Result_Ok) {
        return QI_Result_Ok;
    }
    return probeInOrder(fileProbeOrder(), info,
                        [&](CImageCodec& codec) { return codec.GetFileImageInfo(path, info); });
}

eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info, eQI_ImageFormats format) {
    if (info == nullptr) {
        return QI_Result_BadParameter;
    }
    // The reset comes before the codec lookup, so a format without a codec still leaves a cleared
    // info behind.
    ResetImageInfo(*info);
    CImageCodec* codec = GetCodec(format);
    // BMP, JPEG 2000 and WebP have no file probe of their own: the base maps the file and runs
    // their buffer probe.
    return codec != nullptr ? codec->GetFileImageInfo(path, info) : QI_Result_UnknownFormat;
}

eQI_ImageFormats GetImageFormat(const wchar_t* path) {
    // The local info needs no initial values: the overload resets it before reading it, or returns
    // early without touching it.
    QI_ImageInfo info;
    return GetImageFormat(path, &info);
}

eQI_ImageFormats GetImageFormat(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Format_Unknown;
    }
    ResetImageInfo(*info);
    // The answer is what the successful codec wrote into info->format, not the row that matched.
    // The reset before each probe means a codec that leaves the field alone yields 255.
    return GetFileImageInfo(path, info) == QI_Result_Ok ? static_cast<eQI_ImageFormats>(info->format)
                                                        : QI_Format_Unknown;
}

eQI_ImageFormats GetImageFormat(uint8_t* data, int length) {
    QI_ImageInfo info;
    return GetImageFormat(data, length, &info);
}

eQI_ImageFormats GetImageFormat(uint8_t* data, int length, QI_ImageInfo* info) {
    if (data == nullptr || length <= 0 || info == nullptr) {
        return QI_Format_Unknown;
    }
    ResetImageInfo(*info);
    // Goes through the full header probe, so it can reject data that GuessImageFormat accepts on
    // its signature alone.
    return GetFileBufferImageInfo(data, length, info) == QI_Result_Ok
               ? static_cast<eQI_ImageFormats>(info->format)
               : QI_Format_Unknown;
}

bool IsGrayscaleLight(eZAVO_Lights light) {
    return common::images::IsGrayscale(light);
}

}  // namespace imaging

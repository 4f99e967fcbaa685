// Loading of image files, buffers and folders into result containers, and the 24-or-8-bit
// normalisation of decoded images. Every block made here is recorded in the block registry for
// the calling thread and handed to the caller, or released before the function returns.
#include "imaging/image_loading.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/fs/file_ops.h"
#include "common/fs/listing.h"
#include "common/fs/path.h"
#include "common/log/logger.h"
#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"

namespace imaging {

// Turns image files, byte buffers and whole folders into result containers and normalises decoded
// pictures. A folder load filters names by extension and light, then passes each file to
// read_file; a buffer load tries formats and offsets through read_buffer. Unless only the bytes
// are wanted, both decode with a codec from GetCodec. The container's light steers the conversion,
// so it has to be set before that step. Conversions build the new image first and release the old
// one only on success. In this table the first row found in a name wins, so longer names stand
// before shorter ones they contain.
const std::array<FileNameLight, 31> fileNameToLightArray = {{
    {L"WHITE_GRAY", 0x2000000},
    {L"WHITE_SIDE", 0x4},
    {L"WHITE_TOP", 0x2},
    {L"WHITE_OBL", 0x200000},
    {L"AXIAL_WHITE_LEFT", 0x400},
    {L"AXIAL_WHITE_RIGHT", 0x800},
    {L"AXIAL_WHITE", 0xC00},
    {L"AXIAL_WHITE", 0x200},
    {L"WHITE_SPECIAL", 0x400000},
    {L"WHITE_UV", 0x86},
    {L"WHITE", 0x6},
    {L"IR_LUMINESCENCE", 0x100},
    {L"IR_LUM", 0x100},
    {L"IR_FRONT", 0x1000000},
    {L"IR_TOP", 0x8},
    {L"IR_SIDE", 0x10},
    {L"IR_OBL", 0x10000000},
    {L"IR_TRANSMITTED", 0x40},
    {L"IR_720", 0x1000},
    {L"IR_940", 0x2000},
    {L"IR", 0x18},
    {L"UV_254", 0x80000},
    {L"UV_313", 0x100000},
    {L"UV", 0x80},
    {L"LUM", 0x100},
    {L"AXIAL", 0xC00},
    {L"TRANSMITTED", 0x20},
    {L"OVI", 0x1},
    {L"AS", 0x10000},
    {L"OVD", 0x4000000},
    {L"OFF", 0x0},
}};

namespace {

constexpr const char* logTag = "Imaging";
constexpr const wchar_t* highResolutionMarker = L".HR";

// The name each light is written under; lights that several names read as (0x100, 0xC00) are
// written under one of them.
struct LightFileName {
    uint32_t light;
    const wchar_t* name;
};

constexpr LightFileName lightFileNames[] = {
    {0x0, L"OFF"},
    {0x1, L"OVI"},
    {0x2, L"WHITE_TOP"},
    {0x4, L"WHITE_SIDE"},
    {0x6, L"WHITE"},
    {0x8, L"IR_TOP"},
    {0x10, L"IR_SIDE"},
    {0x18, L"IR"},
    {0x20, L"TRANSMITTED"},
    {0x40, L"IR_TRANSMITTED"},
    {0x80, L"UV"},
    {0x86, L"WHITE_UV"},
    {0x100, L"IR_LUMINESCENCE"},
    {0x200, L"AXIAL_WHITE"},
    {0x400, L"AXIAL_WHITE_LEFT"},
    {0x800, L"AXIAL_WHITE_RIGHT"},
    {0xC00, L"AXIAL_WHITE"},
    {0x1000, L"IR_720"},
    {0x2000, L"IR_940"},
    {0x10000, L"AS"},
    {0x80000, L"UV_254"},
    {0x100000, L"UV_313"},
    {0x200000, L"WHITE_OBL"},
    {0x400000, L"WHITE_SPECIAL"},
    {0x1000000, L"IR_FRONT"},
    {0x2000000, L"WHITE_GRAY"},
    {0x4000000, L"OVD"},
    {0x10000000, L"IR_OBL"},
};

// Stands in when a file name names no light and when a load-buffer request carries light 0.
constexpr uint32_t defaultLight = ZAVO_Light_White_Full;

template <class... Args>
void logInfo(fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(logTag, common::log::level::Info, format,
                                                  std::forward<Args>(args)...);
}

// Returns the raw image only when header and pixels are both present, so callers can read bmi
// without further checks. The result type is tested before the buffer is dereferenced, because for
// other types the buffer is no TRawImageContainer.
TRawImageContainer* rawImageOf(const TResultContainer& container) {
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    if (container.result_type != ZAVO_ResultType_RawImage || image == nullptr || image->bmi == nullptr ||
        image->bits == nullptr) {
        return nullptr;
    }
    return image;
}

// Whether the image's palette entries (all 2^depth of them) are shades of grey.
bool isGreyPaletted(const tagBITMAPINFO& info) {
    uint32_t const depth = info.bmiHeader.biBitCount;
    if (depth > 8) {
        return false;
    }
    // Depth 1 checks 2 entries, depth 4 checks 16 and depth 8 checks 256. The header's own colour
    // count is not consulted, so the header block must hold the full palette.
    for (uint32_t i = 0; i < (uint32_t{1} << depth); ++i) {
        tagRGBQUAD const& entry = info.bmiColors[i];
        if (entry.rgbBlue != entry.rgbGreen || entry.rgbGreen != entry.rgbRed) {
            return false;
        }
    }
    return true;
}

// Result type, light and buffer are left as they are: read_buffer relies on the light surviving,
// and the buffer search compares the old buffer pointer afterwards.
void prepareContainer(TResultContainer& container) {
    container.list_idx = 0;
    container.page_idx = 0;
    container.XML_buffer = nullptr;
    container.XML_length = 0;
}

eQI_Results readFileBytes(const wchar_t* path, TResultContainer& container) {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    if (CImageCodec::MapFile(path, &data, &length) != QI_Result_Ok) {
        return QI_Result_Failed;
    }
    uint8_t* block = nullptr;
    // The mapping has no owner that cleans up by itself, so it is undone by hand before the
    // exception goes on.
    try {
        block = AllocateMemory(length);
    } catch (...) {
        CImageCodec::UnmapFile(&data, &length);
        throw;
    }
    std::memcpy(block, data, length);
    // From here the container holds the block. It is a copy, so it stays valid after the file is
    // unmapped below.
    container.buffer = block;
    container.buf_length = length;
    CImageCodec::UnmapFile(&data, &length);
    return QI_Result_Ok;
}

}  // namespace

TResultContainer* AllocateResultContainers(uint32_t count) {
    // The count is widened to size_t first, so the product is not computed in 32 bits.
    return reinterpret_cast<TResultContainer*>(AllocateMemory(size_t{count} * sizeof(TResultContainer)));
}

TResultContainerList* AllocateResultContainerList(uint32_t count) {
    auto* list = reinterpret_cast<TResultContainerList*>(AllocateMemory(sizeof(TResultContainerList)));
    // For a count of 0 the List pointer stays null, as the record comes zeroed.
    if (count != 0) {
        try {
            list->List = AllocateResultContainers(count);
        } catch (...) {
            // Without this the record would stay registered with nobody holding a pointer to it.
            FreeMemory(reinterpret_cast<unsigned char*>(list));
            throw;
        }
    }
    list->Count = count;
    return list;
}

int GetLightFromFileName(const wchar_t* path) {
    if (path == nullptr) {
        return -1;
    }
    std::wstring name = common::StringUtils::toUpper(common::fs::Path16(path).getFileNameBase());
    bool highResolution = false;
    // The marker is cut out before the table search, so it cannot split a light name:
    // "white.hr_top.bmp" becomes "WHITE_TOP" and gives 0x2 with highResolutionLight added.
    // Searching on from the same position also finds a marker that directly follows a removed one.
    for (size_t at = name.find(highResolutionMarker); at != std::wstring::npos;
         at = name.find(highResolutionMarker, at)) {
        name.erase(at, std::wcslen(highResolutionMarker));
        highResolution = true;
    }
    // A row matches anywhere in the name: "PAGE_WHITE_UV" gives 0x86 because that row comes before
    // "WHITE" and "UV". "OFF" gives 0, a valid light, so callers must test for -1 and not for
    // zero.
    for (const FileNameLight& row : fileNameToLightArray) {
        if (name.find(row.name) != std::wstring::npos) {
            return static_cast<int>(highResolution ? row.light | highResolutionLight : row.light);
        }
    }
    return -1;
}

std::wstring GetFileNameFromLight(eZAVO_Lights light) {
    uint32_t const plain = light & ~highResolutionLight;
    // The whole value must match a row; combined lights are not split into their bits. 0x6 with
    // highResolutionLight gives "WHITE.HR", while a combination without a row gives an empty
    // string.
    for (const LightFileName& entry : lightFileNames) {
        if (entry.light == plain) {
            std::wstring name = entry.name;
            if ((light & highResolutionLight) != 0) {
                name += highResolutionMarker;
            }
            return name;
        }
    }
    return {};
}

eQI_Results read_file(const wchar_t* path, TResultContainer* container, bool asBytes, bool convert) {
    if (path == nullptr || container == nullptr) {
        return QI_Result_Failed;
    }
    QI_ImageInfo info;
    ResetImageInfo(info);
    // The probe runs before the container is touched, so a file that is no known image leaves it
    // unchanged.
    if (GetFileImageInfo(path, &info) != QI_Result_Ok || info.format == QI_Format_Unknown) {
        return QI_Result_Failed;
    }
    prepareContainer(*container);
    int const light = GetLightFromFileName(path);
    container->light = light == -1 ? defaultLight : static_cast<uint32_t>(light);

    // The bytes are handed over undecoded, so `convert` has no effect on this path.
    if (asBytes) {
        container->result_type = ZAVO_ResultType_FileImage;
        return readFileBytes(path, *container);
    }

    container->result_type = ZAVO_ResultType_RawImage;
    CImageCodec* codec = GetCodec(static_cast<eQI_ImageFormats>(info.format));
    if (codec == nullptr) {
        return QI_Result_Failed;
    }
    // Codecs without a file reader of their own read the whole file and decode the buffer.
    eQI_Results const result = codec->ReadFile(path, container);
    if (result != QI_Result_Ok) {
        return result;
    }
    if (convert) {
        // A grey light asks for 8-bit grey even when the decoded picture is in colour; for other
        // lights the depth and palette decide. The outcome of the conversion does not change the
        // result: if it fails, the decoded image stays and the read still succeeds.
        if (IsGrayscaleLight(static_cast<eZAVO_Lights>(container->light))) {
            MakeGrayscale(container);
        } else {
            ConvertTo24or8bpp(container);
        }
    }
    return QI_Result_Ok;
}

eQI_Results read_buffer(uint8_t* data, int length, eQI_ImageFormats format, TResultContainer* container,
                        bool convert) {
    // This test comes first, so an unknown format answers Failed without the container being
    // changed. The later checks run after its type and indices have been reset.
    if (format == QI_Format_Unknown) {
        return QI_Result_Failed;
    }
    if (container == nullptr) {
        return QI_Result_BadParameter;
    }
    container->result_type = ZAVO_ResultType_RawImage;
    prepareContainer(*container);
    CImageCodec* codec = GetCodec(format);
    if (codec == nullptr) {
        return QI_Result_Failed;
    }
    if (data == nullptr || length <= 0) {
        return QI_Result_BadParameter;
    }
    eQI_Results const result = codec->ReadBuffer(data, static_cast<uint32_t>(length), container);
    if (result != QI_Result_Ok) {
        return result;
    }
    if (convert) {
        // The caller's light is used here. Unlike read_file, a grey light does not force colour
        // pictures to grey; it only sends grey-paletted ones to 8 bits.
        ConvertTo24or8bpp(container);
    }
    return QI_Result_Ok;
}

eQI_Results OpenBufferToResultContainer(QI_LoadFileBufferParameters* parameters, TResultContainer** container,
                                        bool convert) {
    if (parameters == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    // A container made here stays in *container even when the call fails later, so the caller has
    // to release it in every case.
    if (*container == nullptr) {
        *container = AllocateResultContainers(1);
        (*container)->light = parameters->light != 0 ? parameters->light : defaultLight;
    }
    TResultContainer& target = **container;
    uint64_t const length = parameters->length;
    // The decoders' length parameter is an int, so larger lengths are refused before the cast
    // below.
    if (length == 0 || length > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return QI_Result_BadParameter;
    }

    // Remembered so that cleaning up between attempts releases only images made by an attempt, not
    // the one the caller passed in.
    void* const callersImage = target.buffer;
    int attempts = 0;
    // A failed attempt may leave an image in the container; it goes before the next attempt, so
    // that a later reader starts from the container as the caller gave it.
    auto attempt = [&](uint8_t* data, int remaining, eQI_ImageFormats format) {
        // read_buffer refuses an unknown format at once, so this neither counts as an attempt nor
        // disturbs the container.
        if (format == QI_Format_Unknown) {
            return read_buffer(data, remaining, format, &target, convert);
        }
        if (attempts > 0 && target.buffer != callersImage) {
            if (target.result_type == ZAVO_ResultType_RawImage && target.buffer != nullptr) {
                ReleaseRawImage(static_cast<TRawImageContainer*>(target.buffer));
            }
            target.buffer = nullptr;
        }
        ++attempts;
        return read_buffer(data, remaining, format, &target, convert);
    };

    auto const full = static_cast<int>(length);
    uint8_t* data = parameters->buffer;
    int remaining = full;
    // This is the answer when the buffer pointer is null and the loop never runs.
    eQI_Results result = QI_Result_BadParameter;
    while (remaining > 0 && data != nullptr && result != QI_Result_Ok) {
        eQI_ImageFormats const guess = GuessImageFormat(data, remaining);
        if (guess != QI_Format_Unknown) {
            result = attempt(data, remaining, guess);
        }
        // Only at the start of the buffer does the full probe give a second opinion, when the
        // quick test finds nothing or its format fails to decode. Later offsets depend on the
        // quick test alone, which keeps the search cheap.
        if ((guess == QI_Format_Unknown || result != QI_Result_Ok) && remaining == full) {
            QI_ImageInfo info;
            ResetImageInfo(info);
            GetFileBufferImageInfo(data, remaining, &info);
            result = attempt(data, remaining, static_cast<eQI_ImageFormats>(info.format));
        }
        // With 10 stray bytes before an image, the search reaches offset 10 and decodes the
        // remaining length - 10 bytes. Offsets the quick test rejects cost no attempt.
        ++data;
        --remaining;
        // The length test uses the full length, so a buffer of more than 1,048,577 bytes is tried
        // at offset 0 only.
        if (length > maxSearchedBufferLength || attempts >= maxBufferDecodeAttempts) {
            break;
        }
    }
    return result;
}

eQI_Results OpenDirToResultContainerList(const wchar_t* folder, TResultContainerList** list, bool asBytes,
                                         bool convert) {
    if (folder == nullptr || list == nullptr) {
        return QI_Result_BadParameter;
    }
    std::string const folderText = common::UnicodeUtils::UncheckedWStrToUtf8(folder);
    if (!common::fs::isDir(common::fs::Path(folderText))) {
        logInfo("read_dir(): no directory found at '{}'", folderText);
        return QI_Result_Failed;
    }

    // Names are gathered first so that the list can be allocated at its exact size. If none
    // qualifies, *list is left untouched.
    std::vector<std::wstring> good;
    for (const common::fs::Path& entry : common::fs::getFileList(common::fs::Path(folderText))) {
        std::string const name = entry.toOriginString();
        std::wstring const wideName = common::UnicodeUtils::UncheckedUtf8ToWStr(name);
        // Only the name is judged here; the content is probed by read_file, so a misnamed file can
        // still fail the load.
        if (GetFormatFromFileName(wideName.c_str()) != QI_Format_Unknown &&
            GetLightFromFileName(wideName.c_str()) != -1) {
            logInfo("read_dir(): good file '{}'", name);
            good.push_back(wideName);
        } else {
            logInfo("read_dir(): bad file '{}'", name);
        }
    }
    if (good.empty()) {
        return QI_Result_Failed;
    }

    // The list is handed out before the first read. When a read fails or throws, the caller
    // therefore holds it and must release it; entries after the failing one are still zeroed.
    TResultContainerList* loaded = AllocateResultContainerList(static_cast<uint32_t>(good.size()));
    *list = loaded;
    for (size_t i = 0; i < good.size(); ++i) {
        common::fs::Path16 path(folder);
        path.add(common::fs::Path16(good[i]));
        eQI_Results const result =
            read_file(path.toOriginString().c_str(), &loaded->List[i], asBytes, convert);
        if (result != QI_Result_Ok) {
            return result;
        }
    }
    return QI_Result_Ok;
}

uint32_t ConvertTo24or8bppDepth(const TResultContainer& container) {
    const TRawImageContainer* image = rawImageOf(container);
    if (image == nullptr) {
        return 0;
    }
    uint32_t const depth = image->bmi->bmiHeader.biBitCount;
    bool const greyPaletted = isGreyPaletted(*image->bmi);
    if (depth == 24 || (depth == 8 && greyPaletted)) {
        return 0;
    }
    // A 4-bit grey-paletted image becomes 8-bit under a grey light and 24-bit under any other. An
    // 8-bit image with a coloured palette and a 32-bit image both become 24-bit.
    uint32_t const target =
        greyPaletted && IsGrayscaleLight(static_cast<eZAVO_Lights>(container.light)) ? 8 : 24;
    return target == depth ? 0 : target;
}

void ConvertTo24or8bpp(TResultContainer* container) {
    if (container == nullptr) {
        return;
    }
    switch (ConvertTo24or8bppDepth(*container)) {
        case 8:
            MakeGrayscale(container);
            break;
        case 24:
            Make24bit(container);
            break;
        default:
            break;
    }
}

TRawImageContainer* MakeGrayscaleImage(TRawImageContainer* image) {
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return nullptr;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    // Bitmaps with a negative height (rows stored top-down) are refused too, before the sides are
    // cast to unsigned.
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return nullptr;
    }
    uint32_t const size = CImageCodec::CalculateBitmapSize(static_cast<uint32_t>(header.biWidth),
                                                           static_cast<uint32_t>(header.biHeight), 8, 32);
    TRawImageContainer* grey =
        CImageCodec::AllocateRawImageContainer(8, header.biWidth, header.biHeight, static_cast<int>(size),
                                               header.biXPelsPerMeter, header.biYPelsPerMeter);
    if (!CImageCodec::MakeGrayscale(image->bmi, image->bits, grey->bmi, grey->bits)) {
        // The new image is not yet in anyone's hands, so it is released here; the source stays
        // with the caller on every path.
        ReleaseRawImage(grey);
        return nullptr;
    }
    return grey;
}

eQI_Results MakeGrayscale(TResultContainer* container) {
    TRawImageContainer* image = container != nullptr ? rawImageOf(*container) : nullptr;
    if (image == nullptr) {
        return QI_Result_Failed;
    }
    // Depth alone decides here; the palette is not examined.
    if (image->bmi->bmiHeader.biBitCount == 8) {
        return QI_Result_Ok;
    }
    TRawImageContainer* grey = MakeGrayscaleImage(image);
    if (grey == nullptr) {
        return QI_Result_Failed;
    }
    // The old image goes only once its replacement exists, so a failure leaves the container
    // usable. Raw image pointers taken from the container earlier are invalid afterwards.
    ReleaseRawImage(image);
    container->buffer = grey;
    return QI_Result_Ok;
}

void Make24bit(TResultContainer* container) {
    TRawImageContainer* image = container != nullptr ? rawImageOf(*container) : nullptr;
    if (image == nullptr || image->bmi->bmiHeader.biBitCount == 24) {
        return;
    }
    TRawImageContainer* colour = CImageCodec::Make24bits(image);
    if (colour == nullptr) {
        return;
    }
    // As in MakeGrayscale, the swap waits for success, and pointers to the old image must not be
    // used after it.
    ReleaseRawImage(image);
    container->buffer = colour;
}

}  // namespace imaging

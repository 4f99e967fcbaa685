// Writing raw images: into files and new blocks through the codec objects, lists into folders
// and samples, and the size-bounded JPEG search. Conversions for writing are made on temporary
// copies recorded in the block registry and released before the command returns.
#include "imaging/image_saving.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "common/container/raw_image.h"
#include "common/strings/filesystem_utils.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_codec.h"
#include "imaging/image_format.h"
#include "imaging/image_loading.h"
#include "imaging/imaging_commands.h"
#include "imaging/imaging_owners.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

// Turns raw images into encoded files or memory blocks. The wrappers fill a QI_SaveFileParameters
// record and send it through ExecuteCommand, which runs the worker for that command number; a list
// write sends one nested command per raw image. Both single-image workers follow the same path:
// check the record, check the image, look up the codec, make a converted copy where the depth
// calls for one, then encode. The size-bounded JPEG search sits on top and repeats the block
// encode with lower quality, then smaller sides, until the result fits.
constexpr int32_t defaultFileQuality = 75;
// Both the share of the original size taken off per pass and the smallest scale allowed: the
// search gives up once the scale falls below it.
constexpr float scaleStep = 0.05f;
constexpr uint64_t qualityStep = 5;

// The raw image of a container the write commands can take: header, pixels and both sides set.
TRawImageContainer* writableImage(const TResultContainer& container) {
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    // The tests run left to right, so the header is read after bmi is known to be set. A side is
    // refused for being 0, not for its sign, so a top-down bitmap with a negative biHeight passes.
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr ||
        image->bmi->bmiHeader.biWidth == 0 || image->bmi->bmiHeader.biHeight == 0) {
        return nullptr;
    }
    return image;
}

// A converted copy of the container's raw image when the load conversion would change it, else
// null (also when the conversion fails, so the image is written as it stands).
LibraryImage convertedCopy(const TResultContainer& container) {
    // The image is read here without checks. Both workers call this after writableImage has
    // accepted the container, and a new caller must do the same.
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    switch (ConvertTo24or8bppDepth(container)) {
        case 24:
            // The new image belongs to the returned LibraryImage and is released when the worker's
            // local goes out of scope, after the codec has finished with it.
            return LibraryImage(CImageCodec::Make24bits(image));
        case 8: {
            // The grey conversion rewrites the palette of 1- and 4-bit sources, so it reads a copy
            // of the header block and the caller's image stays untouched.
            LibraryBlock header(AllocateMemory(sizeof(tagBITMAPINFO)));
            std::memcpy(header.get(), image->bmi, sizeof(tagBITMAPINFO));
            // The view owns nothing: its header sits in the temporary block and its pixels are the
            // caller's. It must not be released as an image, and the header block is gone once
            // this function returns.
            TRawImageContainer view{reinterpret_cast<tagBITMAPINFO*>(header.get()), image->bits};
            return LibraryImage(MakeGrayscaleImage(&view));
        }
        default:
            return nullptr;
    }
}

eQI_Results runSaveFile(QI_SaveFileParameters& parameters) {
    // The second pointer stays null because a write has no separate output; whatever it needs
    // travels in the record. Going through the command instead of calling the worker directly
    // gives each write its own timing entry.
    QI_Parameters command{&parameters, nullptr};
    return ExecuteCommand(QI_Command_SaveFile, &command);
}

eQI_Results runSaveBuffer(QI_SaveFileParameters& parameters) {
    QI_Parameters command{&parameters, nullptr};
    return ExecuteCommand(QI_Command_SaveBuffer, &command);
}

int32_t encoderQuality(uint64_t quality) {
    // Clamps before narrowing, since a plain cast could turn a large value negative: 4294967295
    // becomes 2147483647 here instead of -1.
    return static_cast<int32_t>(std::min<uint64_t>(quality, std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::wstring GetFileExtensionFromFormat(eQI_ImageFormats format) {
    for (const SupportedExtension& row : supportedExtensionsArray) {
        // The first row with the format decides, so row order in the table matters if a format is
        // listed under more than one extension.
        if (row.format == format) {
            return row.extension;
        }
    }
    return std::wstring();
}

eQI_Results SaveContainerToFile(QI_SaveFileParameters* parameters) {
    // Each pointer is tested before it is followed, so the order of these conditions matters. The
    // accepted type is narrower than in SaveContainerToBuffer, which also takes uncropped images.
    if (parameters == nullptr || parameters->fileName == nullptr || parameters->container == nullptr ||
        parameters->container->buffer == nullptr ||
        parameters->container->result_type != ZAVO_ResultType_RawImage) {
        return QI_Result_BadParameter;
    }
    // The folder comes first, so a write refused below can leave a new empty folder behind.
    std::string const folder =
        common::FilesystemUtils::GetPathBase(common::UnicodeUtils::UncheckedWStrToUtf8(parameters->fileName));
    // A path without a folder part yields an empty text, and then there is nothing to create.
    if (!folder.empty() && !common::FilesystemUtils::IsDirectoryExists(folder)) {
        common::FilesystemUtils::MkDir(folder);
    }
    TRawImageContainer* image = writableImage(*parameters->container);
    CImageCodec* codec = GetCodec(static_cast<eQI_ImageFormats>(parameters->format));
    // An unusable image and a format without a codec give the same result, so callers cannot tell
    // the two apart from the code returned.
    if (image == nullptr || codec == nullptr) {
        return QI_Result_BadParameter;
    }
    // Held in a local so that the copy outlives the WriteFile call that reads it. An empty holder
    // means the caller's own image is encoded.
    LibraryImage const converted = convertedCopy(*parameters->container);
    return codec->WriteFile(parameters->fileName, parameters->quality, converted ? converted.get() : image);
}

eQI_Results SaveContainerToBuffer(QI_SaveFileParameters* parameters) {
    if (parameters == nullptr || parameters->outBuffer == nullptr || parameters->outLength == nullptr ||
        parameters->container == nullptr) {
        return QI_Result_BadParameter;
    }
    TResultContainer const& container = *parameters->container;
    if (container.result_type != ZAVO_ResultType_RawImage &&
        container.result_type != ZAVO_ResultType_RawUncroppedImage) {
        return QI_Result_BadParameter;
    }
    TRawImageContainer* image = writableImage(container);
    CImageCodec* codec = GetCodec(static_cast<eQI_ImageFormats>(parameters->format));
    if (image == nullptr || codec == nullptr) {
        return QI_Result_BadParameter;
    }
    // Uncropped images are encoded as they stand.
    LibraryImage const converted =
        container.result_type == ZAVO_ResultType_RawImage ? convertedCopy(container) : nullptr;
    // The BMP codec's block is the BMP file layout: file header, the image's own 40-byte
    // header, palette and pixel rows.
    return codec->WriteBuffer(parameters->outBuffer, parameters->outLength, parameters->quality,
                              converted ? converted.get() : image);
}

eQI_Results SaveContainerListToDir(QI_SaveFileParameters* parameters) {
    if (parameters == nullptr || parameters->container == nullptr || parameters->fileName == nullptr) {
        return QI_Result_BadParameter;
    }
    // The record's container field is reused for a list here. Nothing in the record marks the
    // difference, so the command number alone tells which type the pointer has.
    auto* list = reinterpret_cast<TResultContainerList*>(parameters->container);
    std::wstring const folder(parameters->fileName);
    // The folder is made before the list is looked at, so an empty list is refused but still
    // leaves the folder behind.
    if (!common::FilesystemUtils::MkDir(common::UnicodeUtils::UncheckedWStrToUtf8(folder))) {
        return QI_Result_BadParameter;
    }
    if (list->Count == 0 || list->List == nullptr) {
        return QI_Result_BadParameter;
    }
    auto const format = static_cast<eQI_ImageFormats>(parameters->format);
    std::wstring const extension = GetFileExtensionFromFormat(format);
    // This value stands if no raw image is found. Each write then replaces it and the loop does
    // not stop on an error, so a failed first image followed by a good second one reports success.
    eQI_Results result = QI_Result_BadParameter;
    for (uint32_t i = 0; i < list->Count; ++i) {
        TResultContainer& container = list->List[i];
        if (container.result_type != ZAVO_ResultType_RawImage) {
            continue;
        }
        std::wstring const path =
            folder + L"/" + GetFileNameFromLight(static_cast<eZAVO_Lights>(container.light)) + extension;
        eQI_ImageFormats fileFormat = format;
        // Resolved into a per-file variable, so the requested format stays as it was and the next
        // image is judged by its own path.
        if (fileFormat == QI_Format_Unknown) {
            fileFormat = GetFormatFromFileName(path.c_str());
            if (fileFormat == QI_Format_Unknown) {
                fileFormat = QI_Format_Jpeg;
            }
        }
        // The record borrows both the container and the path text. That holds because the command
        // completes before path goes out of scope at the end of this pass.
        QI_SaveFileParameters file{static_cast<uint32_t>(fileFormat),
                                   parameters->quality,
                                   &container,
                                   path.c_str(),
                                   nullptr,
                                   nullptr};
        result = runSaveFile(file);
    }
    return result;
}

eQI_Results SaveSample(const wchar_t* folder, TResultContainerList& list, eQI_ImageFormats format) {
    std::wstring const extension = GetFileExtensionFromFormat(format);
    // Tested before the folder, so a call with both a bad format and a null folder reports the
    // unknown format.
    if (extension.empty()) {
        return QI_Result_UnknownFormat;
    }
    if (folder == nullptr) {
        return QI_Result_BadParameter;
    }
    // A null array ends the loop before any element is read, and the call still returns Ok, as it
    // does for a list of 0 entries.
    for (uint32_t i = 0; list.List != nullptr && i < list.Count; ++i) {
        TResultContainer& container = list.List[i];
        std::wstring const name = GetFileNameFromLight(static_cast<eZAVO_Lights>(container.light));
        if (container.result_type != ZAVO_ResultType_RawImage || name.empty()) {
            continue;
        }
        std::wstring path = std::wstring(folder) + L"//";
        // Page 0 goes directly into the folder. Page 2 written as ".jpg" gets the folder, then
        // "//page2//", then the light's name and ".jpg". The page folder is not created here;
        // SaveContainerToFile does that for each file.
        if (container.page_idx != 0) {
            path += L"page" + std::to_wstring(container.page_idx) + L"//";
        }
        path += name + extension;
        QI_SaveFileParameters file{
            static_cast<uint32_t>(format), defaultFileQuality, &container, path.c_str(), nullptr, nullptr};
        // The result is dropped on purpose of the loop's contract: one image that cannot be
        // written does not keep the later ones from being tried.
        runSaveFile(file);
    }
    return QI_Result_Ok;
}

eQI_Results SaveSample(const std::string& folderUtf8, TResultContainerList& list, eQI_ImageFormats format) {
    std::wstring const folder = common::UnicodeUtils::Utf8ToWStr(folderUtf8);
    return SaveSample(folder.c_str(), list, format);
}

eQI_Results WriteToFile(const wchar_t* path, eQI_ImageFormats format, const TResultContainer& container) {
    if (path == nullptr) {
        return QI_Result_BadParameter;
    }
    // The format has to be settled here because the file worker looks up its codec from the
    // record's format and does not consult the path's extension.
    if (format == QI_Format_Unknown) {
        format = GetFormatFromFileName(path);
        if (format == QI_Format_Unknown) {
            format = QI_Format_Jpeg;
        }
    }
    // The record's container field is not const, hence the cast. Depth conversion for writing
    // works on a copy, so it does not alter the caller's image.
    QI_SaveFileParameters parameters{static_cast<uint32_t>(format),
                                     defaultFileQuality,
                                     const_cast<TResultContainer*>(&container),
                                     path,
                                     nullptr,
                                     nullptr};
    return runSaveFile(parameters);
}

eQI_Results WriteToFile(const wchar_t* path, const TResultContainer& container) {
    return WriteToFile(path, QI_Format_Unknown, container);
}

eQI_Results WriteToFile(QI_SaveFileParameters& parameters, const TResultContainer& container) {
    // Replaces any container the caller had put in the record, and the pointer stays there after
    // the call. Reusing the record later through another route requires that this container still
    // exists.
    parameters.container = const_cast<TResultContainer*>(&container);
    return runSaveFile(parameters);
}

eQI_Results WriteToBuffer(QI_SaveFileParameters* parameters, const TResultContainer& container) {
    if (parameters == nullptr) {
        return QI_Result_BadParameter;
    }
    // The output pointers are not checked here; SaveContainerToBuffer refuses the record when
    // either is null.
    parameters->container = const_cast<TResultContainer*>(&container);
    return runSaveBuffer(*parameters);
}

eQI_Results WriteToBufferAsJpeg(const TRawImageContainer& image, uint8_t** out, uint32_t* length,
                                uint64_t quality) {
    // A stack container wraps the bare image just for this call and owns nothing. Its type
    // matters: as RawImage the depth conversion applies, while the uncropped type would skip it.
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_RawImage;
    container.buf_length = sizeof(TRawImageContainer);
    container.buffer = const_cast<TRawImageContainer*>(&image);
    QI_SaveFileParameters parameters{QI_Format_Jpeg, encoderQuality(quality), &container, nullptr, out,
                                     length};
    return runSaveBuffer(parameters);
}

eQI_Results WriteToBufferAsJpeg(const TRawImageContainer& image, uint8_t** out, uint32_t* length,
                                uint64_t quality, uint64_t maxSize, uint64_t minQuality) {
    // The lambda calls the four-argument overload, which does a single encode, so there is no
    // recursion into this function.
    return detail::writeBoundedJpeg(
        image, out, length, quality, maxSize, minQuality,
        [](const TRawImageContainer& pass, uint8_t** block, uint32_t* blockLength, uint64_t passQuality) {
            return WriteToBufferAsJpeg(pass, block, blockLength, passQuality);
        });
}

namespace detail {

eQI_Results writeBoundedJpeg(const TRawImageContainer& image, uint8_t** out, uint32_t* length,
                             uint64_t quality, uint64_t maxSize, uint64_t minQuality,
                             const JpegPassEncoder& encode) {
    if (out == nullptr || length == nullptr) {
        return QI_Result_BadParameter;
    }
    // With no limit the bound is the largest 64-bit value. A 32-bit block length is below that, so
    // the first successful pass ends the search.
    uint64_t const limit = maxSize == 0 ? std::numeric_limits<uint64_t>::max() : maxSize;
    if (quality < minQuality) {
        return QI_Result_InvalidData;
    }
    // Each pass's block goes to the caller at once and is released when the next pass has encoded
    // its own, so the caller ends up holding the last one whatever the result.
    uint8_t* kept = nullptr;
    float scale = 1.0f;
    for (;;) {
        uint8_t* block = nullptr;
        uint32_t blockLength = 0;
        eQI_Results encoded = QI_Result_Ok;
        // Each shrunk pass starts from a fresh duplicate of the original, so resizing losses do
        // not add up and the caller's image keeps its size. Sides are cut to whole pixels: 101 at
        // scale 0.95 is 95.95 and becomes 95.
        if (scale < 1.0f) {
            common::container::RawImagePtr copy =
                common::container::makeUnique(common::container::Duplicate(&image, nullptr));
            tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
            auto const width = static_cast<int>(static_cast<float>(header.biWidth) * scale);
            auto const height = static_cast<int>(static_cast<float>(header.biHeight) * scale);
            // An image whose side would reach 0 cannot shrink further.
            encoded = copy != nullptr && common::images::ResizeImage(*copy, width, height)
                          ? encode(*copy, &block, &blockLength, quality)
                          : QI_Result_BadParameter;
        } else {
            encoded = encode(image, &block, &blockLength, quality);
        }
        // A failed pass ends the search. *out then still holds the block of the pass before, or is
        // untouched if this was the first one.
        if (encoded != QI_Result_Ok) {
            return encoded;
        }
        // The old block is released only after the new encode succeeded. Freeing it earlier would
        // leave *out pointing at released memory when the encode fails.
        FreeMemory(kept);
        kept = block;
        *out = block;
        *length = blockLength;
        // The comparison is strict: a block of exactly maxSize bytes does not fit and leads to
        // another pass.
        if (blockLength < limit) {
            return QI_Result_Ok;
        }
        // Quality is used up first. Once it equals the minimum it stays there, and the scale goes
        // 1.0, 0.95, 0.90 and so on, measured against the original size.
        if (quality == minQuality) {
            scale -= scaleStep;
            if (scale < scaleStep) {
                return QI_Result_BadParameter;
            }
        } else {
            // The first test keeps the unsigned subtraction from wrapping, as 3 - 5 would. The
            // second demands that the steps land on the minimum: from 80 to 70 the passes are 80,
            // 75, 70, while 72 with a minimum of 70 stops after one pass.
            if (quality < qualityStep || quality - qualityStep < minQuality) {
                return QI_Result_InvalidData;
            }
            quality -= qualityStep;
        }
    }
}

}  // namespace detail

}  // namespace imaging

// The image helper's operations. Every image the helper keeps or hands out is a copy made with
// plain new, so it never shares memory with the library's block registry; whatever the library
// hands the helper goes back through the library on the same thread.
#include "imaging/image_helper.h"

#include <cstring>
#include <memory>

#include "common/container/raw_image.h"
#include "common/strings/base64.h"
#include "imaging/imaging_commands.h"

namespace {

using imaging::eQI_Commands;
using imaging::QI_Parameters;

// The light every image the helper builds carries, whatever the source's.
constexpr uint32_t helperImageLight = ZAVO_Light_White_Full;
// The buffer length of the helper's raw-image containers.
constexpr uint32_t helperImageLength = 8;
// Used by SaveSample for whole lists; WriteToFile with a path uses fileQuality. The calls that
// take a caller's parameter record leave its quality as it is.
constexpr int32_t sampleQuality = 80;
constexpr int32_t fileQuality = 75;

// A copy with both blocks, or an empty record when the source lacks either.
TRawImageContainer* copyRawImage(const TRawImageContainer& image) {
    // An incomplete source still yields a record, so the container built around it has a buffer
    // that the normal release path can handle.
    if (image.bmi == nullptr || image.bits == nullptr) {
        return new TRawImageContainer{};
    }
    return common::container::Duplicate(&image, nullptr);
}

TResultContainer* newImageContainer(const TRawImageContainer& image) {
    // The smart pointer owns the container while copyRawImage allocates, so an exception there
    // does not leak it.
    std::unique_ptr<TResultContainer> container(new TResultContainer{});
    container->result_type = ZAVO_ResultType_RawImage;
    container->light = helperImageLight;
    container->buf_length = helperImageLength;
    container->buffer = copyRawImage(image);
    return container.release();
}

// Takes the owner's pointer by reference and nulls it, which makes a second release do nothing.
// The result type picks the depth: a raw image goes through the container library's Delete, the
// counterpart of Duplicate, while for other types just the record is deleted.
void releaseImageContainer(TResultContainer*& container) {
    if (container == nullptr) {
        return;
    }
    auto* image = static_cast<TRawImageContainer*>(container->buffer);
    if (container->result_type == ZAVO_ResultType_RawImage) {
        common::container::Delete(image);
    } else {
        delete image;
    }
    delete container;
    container = nullptr;
}

// Frees through the library every block of a container it handed out: the raw image's pixels,
// header and record, then the container.
void releaseLibraryContainer(IImageHelper::Dispatcher dispatcher, TResultContainer* container) {
    if (container == nullptr) {
        return;
    }
    auto const freeBlock = [dispatcher](void* block) {
        if (block != nullptr) {
            QI_Parameters parameters{block, nullptr};
            dispatcher(imaging::QI_Command_FreeBuffer, &parameters);
        }
    };
    auto* image = static_cast<TRawImageContainer*>(container->buffer);
    if (container->result_type == ZAVO_ResultType_RawImage && image != nullptr) {
        // The order matters: bits and bmi are read from the image record, so the record is freed
        // after them, and the container that leads to it comes last.
        freeBlock(image->bits);
        freeBlock(image->bmi);
        freeBlock(image);
    }
    freeBlock(container);
}

}  // namespace

IImageHelper::~IImageHelper() {
    // The dispatcher can go first because currentImage_ was allocated by this helper and its
    // release makes no library call.
    dispatcher_ = nullptr;
    releaseImageContainer(currentImage_);
}

void IImageHelper::Initialize() {}

// Afterwards the operations that check for a dispatcher refuse to work, and IsInitialized answers
// false.
void IImageHelper::Release() {
    dispatcher_ = nullptr;
    ReleaseImage();
}

// Packs the two pointers into a command record that lives for this call. It does not test
// dispatcher_, so callers must do so first.
int IImageHelper::run(eQI_Commands command, void* in, void* out) {
    QI_Parameters parameters{in, out};
    return dispatcher_(command, &parameters);
}

// Loads through the library, keeps a private copy and gives the library its blocks back. Callers
// release the old image first, since currentImage_ is overwritten here. A result of 0 with no
// container returned leaves the helper empty.
int IImageHelper::initFrom(eQI_Commands command, void* in) {
    TResultContainer* decoded = nullptr;
    // The guard refers to decoded itself, not to its value now, so it sees the pointer the library
    // stores later. It runs on every way out, including an exception while the copy is made.
    struct LibraryRelease {
        IImageHelper::Dispatcher dispatcher;
        TResultContainer*& container;
        ~LibraryRelease() { releaseLibraryContainer(dispatcher, container); }
    } const release{dispatcher_, decoded};
    int const result = run(command, in, &decoded);
    if (result == imaging::QI_Result_Ok && decoded != nullptr) {
        currentImage_ = AllocResultContainer(decoded);
    }
    return result;
}

int IImageHelper::InitFromFile(const wchar_t* path) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    // The old image goes before the load is tried, so a failed load leaves the helper without an
    // image.
    ReleaseImage();
    return initFrom(imaging::QI_Command_LoadFile, const_cast<wchar_t*>(path));
}

int IImageHelper::InitFromBuffer(unsigned char* data, unsigned long length) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    ReleaseImage();
    imaging::QI_LoadFileBufferParameters buffer{data, length, 0};
    // An exception from decoding or copying becomes an error code here, whereas InitFromFile lets
    // it reach the caller.
    try {
        return initFrom(imaging::QI_Command_LoadBuffer, &buffer);
    } catch (...) {
        ReleaseImage();
        return imaging::QI_Result_InvalidData;
    }
}

int IImageHelper::InitFromBuffer(unsigned char* data, unsigned int length, TResultContainer* into) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    ReleaseImage();
    if (into == nullptr) {
        return imaging::QI_Result_BadParameter;
    }
    imaging::QI_LoadFileBufferParameters buffer{data, length, 0};
    // The command expects the address of a container pointer, as in initFrom, so the caller's
    // container is passed through a local slot. No copy is made and currentImage_ stays null.
    TResultContainer* slot = into;
    try {
        return run(imaging::QI_Command_LoadBuffer, &buffer, &slot);
    } catch (...) {
        return imaging::QI_Result_InvalidData;
    }
}

int IImageHelper::LoadDirectory(const wchar_t* folder, TResultContainerList** out) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    // The helper's own image is dropped even though the result goes to out; GetRawImageContainer
    // answers null afterwards.
    ReleaseImage();
    return run(imaging::QI_Command_LoadDirectory, const_cast<wchar_t*>(folder), out);
}

int IImageHelper::SaveSample(const wchar_t* folder, TResultContainerList& list,
                             imaging::eQI_ImageFormats format) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    ReleaseImage();
    // The list travels in the field meant for a single container, so the receiver of the
    // save-directory command has to cast it back to a list. The path field carries the folder, and
    // the output slots are null because nothing is returned in memory.
    imaging::QI_SaveFileParameters parameters{static_cast<uint32_t>(format),
                                              sampleQuality,
                                              reinterpret_cast<TResultContainer*>(&list),
                                              folder,
                                              nullptr,
                                              nullptr};
    return run(imaging::QI_Command_SaveDirectory, &parameters, nullptr);
}

// Settles which container is written: a null one is replaced by the current image, a foreign one
// makes the helper drop its own. The substitute is stored in the caller's record and stays there
// after the call, so it is valid until the helper releases that image. With no current image the
// field stays null and the library gets it so.
void IImageHelper::takeContainer(imaging::QI_SaveFileParameters& parameters) {
    if (parameters.container == nullptr) {
        parameters.container = currentImage_;
    } else if (parameters.container != currentImage_) {
        // A record that names the current image itself (left there by an earlier call) keeps it.
        ReleaseImage();
    }
}

int IImageHelper::WriteToFile(imaging::QI_SaveFileParameters* parameters) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    if (parameters == nullptr) {
        return imaging::QI_Result_BadParameter;
    }
    takeContainer(*parameters);
    return run(imaging::QI_Command_SaveFile, parameters, nullptr);
}

int IImageHelper::WriteToFile(const wchar_t* path) {
    return WriteToFile(path, imaging::QI_Format_Jpeg);
}

int IImageHelper::WriteToFile(const wchar_t* path, imaging::eQI_ImageFormats format) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    // This form can write nothing but the helper's own image, so a missing image is an error in
    // itself, reported before a null path.
    if (currentImage_ == nullptr) {
        return imaging::QI_Result_NoImage;
    }
    if (path == nullptr) {
        return imaging::QI_Result_BadParameter;
    }
    // Lets a caller pass on the result of a failed format detection, code 255, and still get a
    // JPEG file.
    if (format == imaging::QI_Format_Unknown) {
        format = imaging::QI_Format_Jpeg;
    }
    imaging::QI_SaveFileParameters parameters{
        static_cast<uint32_t>(format), fileQuality, currentImage_, path, nullptr, nullptr};
    return run(imaging::QI_Command_SaveFile, &parameters, nullptr);
}

// On success with both output slots given, the caller receives an array from new[] and must free
// it with delete[], not through FreeBuffer. On failure the slots stay as the library left them.
int IImageHelper::WriteToBuffer(imaging::QI_SaveFileParameters* parameters) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_NoDispatcher;
    }
    if (parameters == nullptr) {
        return imaging::QI_Result_BadParameter;
    }
    takeContainer(*parameters);
    int const result = run(imaging::QI_Command_SaveBuffer, parameters, nullptr);
    if (result != imaging::QI_Result_Ok) {
        return result;
    }
    if (parameters->outBuffer != nullptr && parameters->outLength != nullptr) {
        uint8_t* block = *parameters->outBuffer;
        // The smart pointer holds the new array until it is stored in the caller's slot, so an
        // exception in between does not leak it.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[*parameters->outLength]);
        if (block != nullptr) {
            std::memcpy(bytes.get(), block, *parameters->outLength);
        }
        // The library's block goes back by its saved address, after its bytes are copied and
        // before the slot is overwritten with the helper's array.
        FreeBuffer(block);
        *parameters->outBuffer = bytes.release();
    }
    return imaging::QI_Result_Ok;
}

// Asking for information also discards the current image. Without a dispatcher this and the buffer
// form answer QI_Result_Failed, not the QI_Result_NoDispatcher of the load and save calls.
int IImageHelper::GetImageInfoFromFile(const wchar_t* path, imaging::QI_ImageInfo* info) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_Failed;
    }
    ReleaseImage();
    return run(imaging::QI_Command_GetFileInfo, const_cast<wchar_t*>(path), info);
}

int IImageHelper::GetImageInfoFromBuffer(unsigned char* data, unsigned int length,
                                         imaging::QI_ImageInfo* info) {
    if (dispatcher_ == nullptr) {
        return imaging::QI_Result_Failed;
    }
    ReleaseImage();
    imaging::QI_LoadFileBufferParameters buffer{data, length, 0};
    return run(imaging::QI_Command_GetBufferInfo, &buffer, info);
}

// Resize, crop, flip and rotate leave currentImage_ in place, unlike the loading and info calls.
// Their parameter record is handed on unchecked, null included.
int IImageHelper::ResizeImage(imaging::QI_ResizeBufferParameters* parameters) {
    return dispatcher_ == nullptr ? imaging::QI_Result_NoDispatcher
                                  : run(imaging::QI_Command_ResizeBuffer, parameters, nullptr);
}

int IImageHelper::CropImage(imaging::QI_CropBufferParameters* parameters) {
    return dispatcher_ == nullptr ? imaging::QI_Result_NoDispatcher
                                  : run(imaging::QI_Command_CropBuffer, parameters, nullptr);
}

int IImageHelper::FlipImage(imaging::QI_FlipBufferParameters* parameters) {
    return dispatcher_ == nullptr ? imaging::QI_Result_NoDispatcher
                                  : run(imaging::QI_Command_FlipBuffer, parameters, nullptr);
}

int IImageHelper::RotateImage(imaging::QI_RotateBufferParameters* parameters) {
    return dispatcher_ == nullptr ? imaging::QI_Result_NoDispatcher
                                  : run(imaging::QI_Command_RotateBuffer, parameters, nullptr);
}

// Meant for blocks that came from the library. Arrays from WriteToBuffer or AllocHere were made
// with new[] and do not belong here. Without a dispatcher it answers 0 and frees nothing.
int IImageHelper::FreeBuffer(void* block) {
    return dispatcher_ == nullptr ? imaging::QI_Result_Ok
                                  : run(imaging::QI_Command_FreeBuffer, block, nullptr);
}

bool IImageHelper::IsInitialized() const {
    return dispatcher_ != nullptr;
}

// The pointer is borrowed: it ends with the next load, init or release of the helper, so a caller
// who needs it longer must copy it with AllocRawImageContainer.
TRawImageContainer* IImageHelper::GetRawImageContainer() const {
    if (currentImage_ == nullptr || currentImage_->result_type != ZAVO_ResultType_RawImage) {
        return nullptr;
    }
    return static_cast<TRawImageContainer*>(currentImage_->buffer);
}

void IImageHelper::ReleaseImage() {
    releaseImageContainer(currentImage_);
}

void IImageHelper::init(TResultContainer* container) {
    // The old image is released before the new one is copied, so the argument must not be the
    // helper's own current image. The same holds for the raw-image form below, for instance with
    // the result of GetRawImageContainer. A null argument just empties the helper.
    ReleaseImage();
    currentImage_ = AllocResultContainer(container);
}

void IImageHelper::init(TRawImageContainer* image) {
    ReleaseImage();
    if (image != nullptr) {
        currentImage_ = newImageContainer(*image);
    }
}

// Reads the buffer as a raw image without looking at result_type, so callers must pass a raw-image
// container. The copy gets the helper's fixed light and length, not those of the source.
TResultContainer* IImageHelper::AllocResultContainer(TResultContainer* container) {
    if (container == nullptr || container->buffer == nullptr) {
        return nullptr;
    }
    return newImageContainer(*static_cast<TRawImageContainer*>(container->buffer));
}

// Null gives null, but an image that lacks its header or pixels gives an empty record, so callers
// must test the blocks as well as the pointer.
TRawImageContainer* IImageHelper::AllocRawImageContainer(TRawImageContainer* image) {
    return image == nullptr ? nullptr : copyRawImage(*image);
}

TRawImageContainer* IImageHelper::FullDuplicateTRawImageContainer(TRawImageContainer* image) {
    return AllocRawImageContainer(image);
}

int IImageHelper::GetHeaderSize(int) {
    // The size is the same whatever the argument: the header structure with the one colour entry
    // it declares.
    return static_cast<int>(sizeof(tagBITMAPINFO));
}

// The caller owns the array and must cast it back to unsigned char* for delete[], since the void*
// slot loses the type.
void IImageHelper::AllocHere(void** out, unsigned long size) {
    if (out != nullptr) {
        *out = new unsigned char[size];
    }
}

// Encodes one raw image and adds the file image to dst. It calls the library directly and not
// through dispatcher_, so it does not depend on the helper's state.
int IImageHelper::ConvertRawImage(const TResultContainer& src, common::container::RclHolder& dst,
                                  imaging::eQI_ImageFormats format, unsigned quality) {
    if (src.result_type != ZAVO_ResultType_RawImage) {
        return imaging::QI_Result_BadParameter;
    }
    // The record is packed, so the encoder writes into aligned slots that are then copied in.
    uint8_t* block = nullptr;
    uint32_t length = 0;
    // The container field is null because the source is passed to the encoder as its own argument;
    // the two addresses tell it where to put the block and its length.
    imaging::QI_SaveFileParameters parameters{
        static_cast<uint32_t>(format), static_cast<int32_t>(quality), nullptr, nullptr, &block, &length};
    // Set up before the encoder runs and bound to the variable, so it frees whatever block ends up
    // there, even if addCopy throws.
    struct BlockRelease {
        uint8_t*& block;
        ~BlockRelease() {
            if (block != nullptr) {
                QI_Parameters free{block, nullptr};
                imaging::ExecuteCommand(imaging::QI_Command_FreeBuffer, &free);
            }
        }
    } const release{block};
    int const result = imaging::WriteToBuffer(&parameters, src);
    if (result == imaging::QI_Result_Ok && block != nullptr && length != 0) {
        // A shallow copy keeps the source's other fields, such as its light, while type, buffer
        // and length are replaced. It still points at the library's block, which the guard frees
        // on return, so dst must hold its own bytes by then.
        TResultContainer target = src;
        target.result_type = ZAVO_ResultType_FileImage;
        target.buffer = block;
        target.buf_length = length;
        dst.addCopy(target);
    }
    return result;
}

// One failure does not stop the rest, and images already converted stay in dst. The last failing
// code is returned: results 0, 2, 0 give 2. A source without raw images gives 0.
int IImageHelper::ConvertRawImages(const common::container::RclHolder& src, common::container::RclHolder& dst,
                                   imaging::eQI_ImageFormats format, unsigned quality) {
    int result = imaging::QI_Result_Ok;
    for (TResultContainer* container : src.getRcList(ZAVO_ResultType_RawImage)) {
        int const converted = ConvertRawImage(*container, dst, format, quality);
        if (converted != imaging::QI_Result_Ok) {
            result = converted;
        }
    }
    return result;
}

std::string IImageHelper::ConvertImageToBase64(const TRawImageContainer& image,
                                               imaging::eQI_ImageFormats format, unsigned quality) {
    // A temporary container that borrows the caller's image and owns nothing; the cast is needed
    // because the buffer field is not const.
    TResultContainer source{};
    source.result_type = ZAVO_ResultType_RawImage;
    source.buf_length = helperImageLength;
    source.buffer = const_cast<TRawImageContainer*>(&image);
    common::container::RclHolder encoded;
    // The result code is not needed: a failed conversion adds nothing to encoded, and the empty
    // list below turns into an empty string.
    ConvertRawImage(source, encoded, format, quality);
    std::vector<TResultContainer*> const files = encoded.getRcList(ZAVO_ResultType_FileImage);
    if (files.empty() || files.front()->buffer == nullptr || files.front()->buf_length == 0) {
        return std::string();
    }
    // The bytes belong to encoded, which therefore has to outlive the encoder.
    common::base64::Encoder encoder(static_cast<const unsigned char*>(files.front()->buffer),
                                    files.front()->buf_length, common::Base64Rfc4648::Standard);
    return encoder.toString();
}

// The dispatcher is set here, so the object is ready without a call to Initialize, which does
// nothing in the base class.
CImageHelperLib::CImageHelperLib() {
    dispatcher_ = &imaging::ExecuteCommand;
}

// Unlike the base version it keeps both dispatcher and image, so the helper still works
// afterwards. The image goes with ReleaseImage, the next load or the destructor.
void CImageHelperLib::Release() {}

// The image helper: a small object over the imaging library's command entry that keeps one image
// of its own (the current image, never sharing memory with the library's block registry) and
// offers named operations that each issue one numbered command. CImageHelperLib is bound to
// imaging::ExecuteCommand.
#pragma once

#include <string>

#include "common/container/rcl_holder.h"
#include "common/container/result_container.h"
#include "imaging/imaging_command_records.h"
#include "imaging/imaging_parameters.h"
#include "imaging/imaging_types.h"

// A helper is used by one thread at a time; the library blocks it receives are released on the
// thread that received them.
class IImageHelper {
public:
    using Dispatcher = imaging::eQI_Results (*)(imaging::eQI_Commands, imaging::QI_Parameters*);

    IImageHelper() = default;
    IImageHelper(const IImageHelper&) = delete;
    IImageHelper& operator=(const IImageHelper&) = delete;
    // Clears the dispatcher and releases the current image.
    virtual ~IImageHelper();
    // A hook for callers to run after construction; does nothing.
    virtual void Initialize();
    // Clears the dispatcher and releases the current image.
    virtual void Release();

    // Unless said otherwise, operations answer 6 without a dispatcher and the command's result
    // otherwise. "Discards" means the current image is released before the command runs.

    // Command 1 (discards): on success the current image becomes a copy of the decoded image.
    // The library's container is released in every case.
    int InitFromFile(const wchar_t* path);
    // Command 10 (discards), as InitFromFile. 4 when decoding throws.
    int InitFromBuffer(unsigned char* data, unsigned long length);
    // Command 10 (discards) into `into` (2 when null), whose new raw image stays the library's:
    // the caller releases it through the library. 4 when decoding throws.
    int InitFromBuffer(unsigned char* data, unsigned int length, TResultContainer* into);
    // Command 5 (discards).
    int LoadDirectory(const wchar_t* folder, TResultContainerList** out);
    // Command 7 at quality 80 (discards).
    int SaveSample(const wchar_t* folder, TResultContainerList& list, imaging::eQI_ImageFormats format);
    // Command 3. A record naming a container discards the current image and writes that
    // container; a record naming none gets the current image. 2 for a null record.
    int WriteToFile(imaging::QI_SaveFileParameters* parameters);
    // Command 3 with the current image at quality 75, as JPEG or in the format (255: JPEG). 5
    // without a current image, 2 for a null path.
    int WriteToFile(const wchar_t* path);
    int WriteToFile(const wchar_t* path, imaging::eQI_ImageFormats format);
    // Command 9, with the container as WriteToFile takes it. On success the library's block is
    // replaced by a new array copy that the caller frees with delete[].
    int WriteToBuffer(imaging::QI_SaveFileParameters* parameters);
    // Commands 8 and 11 (discard); 1 without a dispatcher.
    int GetImageInfoFromFile(const wchar_t* path, imaging::QI_ImageInfo* info);
    int GetImageInfoFromBuffer(unsigned char* data, unsigned int length, imaging::QI_ImageInfo* info);
    // Commands 13 to 16 on the caller's pixel buffers; the current image is kept.
    int ResizeImage(imaging::QI_ResizeBufferParameters* parameters);
    int CropImage(imaging::QI_CropBufferParameters* parameters);
    int FlipImage(imaging::QI_FlipBufferParameters* parameters);
    int RotateImage(imaging::QI_RotateBufferParameters* parameters);
    // Command 0 on a block the library handed out; 0 without a dispatcher.
    int FreeBuffer(void* block);

    bool IsInitialized() const;
    // The current image's raw image when it is one (result type 1), else null; the helper keeps it.
    TRawImageContainer* GetRawImageContainer() const;
    void ReleaseImage();
    // The current image becomes a copy of the raw image (released first; none for null or a
    // container without buffer).
    void init(TResultContainer* container);
    void init(TRawImageContainer* image);

    // A new container holding a copy of the container's raw image (the result type is not
    // checked), built as every current image: result type 1, light 6, buf_length 8. Null for null
    // or a container without buffer.
    TResultContainer* AllocResultContainer(TResultContainer* container);
    // A new record with new copies of the 1064-byte header block and the pixels; both pointers
    // null when the source lacks either block; null for null. The caller owns the record and
    // its blocks (common::container::Delete frees them).
    TRawImageContainer* AllocRawImageContainer(TRawImageContainer* image);
    TRawImageContainer* FullDuplicateTRawImageContainer(TRawImageContainer* image);
    // 1064 for every depth: the header block always holds a whole palette.
    int GetHeaderSize(int bitsPerPixel);
    // A new uninitialised array of `size` bytes in *out, when `out` is set.
    void AllocHere(void** out, unsigned long size);

    // These go to imaging::WriteToBuffer directly: they work without a dispatcher and never touch
    // the current image.

    // Encodes the raw image (result type 1; else 2) and adds to `dst` a deep copy of an image-file
    // record (result type 2) with the source's light, texts and indices.
    static int ConvertRawImage(const TResultContainer& src, common::container::RclHolder& dst,
                               imaging::eQI_ImageFormats format, unsigned quality);
    // ConvertRawImage for every raw image of `src` in order, past failures; the result of the last
    // that failed, else 0.
    static int ConvertRawImages(const common::container::RclHolder& src, common::container::RclHolder& dst,
                                imaging::eQI_ImageFormats format, unsigned quality);
    // The raw image encoded as an image file, in standard base64; empty when it cannot be encoded.
    static std::string ConvertImageToBase64(const TRawImageContainer& image, imaging::eQI_ImageFormats format,
                                            unsigned quality);

protected:
    // Discards the current image unless the record names it as the image to write.
    void takeContainer(imaging::QI_SaveFileParameters& parameters);
    int run(imaging::eQI_Commands command, void* in, void* out);
    // The library's container from commands 1 and 10: copied into the current image on success
    // and released through the library in every case.
    int initFrom(imaging::eQI_Commands command, void* in);

    // The helper's own image, or null.
    TResultContainer* currentImage_ = nullptr;
    // Null when the helper is not initialised.
    Dispatcher dispatcher_ = nullptr;
};

class CImageHelperLib : public IImageHelper {
public:
    CImageHelperLib();
    // Keeps the dispatcher and the image: only destruction releases them.
    void Release() override;
};

// The helper the service uses.
class CImageHelper : public CImageHelperLib {};

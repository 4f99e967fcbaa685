// The format table and the orders derived from it. Everything here is built at compile time,
// so detection may run during static initialisation of other files and still see the table.
#include "imaging/image_codec_table.h"

#include "imaging/image_format.h"

namespace imaging {

namespace {

// A format's signature test is its codec object's quick test.
template <auto& codec, eQI_ImageFormats format>
bool codecSignature(uint8_t* data, uint32_t length) {
    // The codec is a template argument, so each row gets its own plain function that fits the
    // SignatureTest pointer. A codec that answers with any other format counts as no match.
    return codec.QuickDetectFormat(data, length) == format;
}

using Rows = std::array<ImageCodecRow, imageCodecCount>;
using Order = std::array<const ImageCodecRow*, imageCodecCount>;

}  // namespace

// Declared extern in the header, so this definition keeps external linkage.
constexpr Rows imageCodecTable = {{
    {QI_Format_Jpeg,
     &jpegImageCodec,
     {L".jpg", L".jpeg"},
     1,
     0,
     0,
     codecSignature<jpegImageCodec, QI_Format_Jpeg>},
    {QI_Format_Bmp, &bmpImageCodec, {L".bmp"}, 0, 1, 2, codecSignature<bmpImageCodec, QI_Format_Bmp>},
    {QI_Format_Png, &pngImageCodec, {L".png"}, 2, 3, 3, codecSignature<pngImageCodec, QI_Format_Png>},
    {QI_Format_Tiff,
     &tiffImageCodec,
     {L".tif", L".tiff"},
     3,
     2,
     1,
     codecSignature<tiffImageCodec, QI_Format_Tiff>},
    {QI_Format_Jpeg2000,
     &j2kImageCodec,
     {L".jp2", L".j2k", L".j2c", L".jpt"},
     7,
     4,
     4,
     codecSignature<j2kImageCodec, QI_Format_Jpeg2000>},
    {QI_Format_Gif, &gifImageCodec, {L".gif"}, 6, 6, 6, codecSignature<gifImageCodec, QI_Format_Gif>},
    {QI_Format_WebP, &webpImageCodec, {L".webp"}, 4, 7, 7, codecSignature<webpImageCodec, QI_Format_WebP>},
    {QI_Format_Wsq, &wsqImageCodec, {L".wsq"}, 5, 5, 5, codecSignature<wsqImageCodec, QI_Format_Wsq>},
}};

namespace {

// With eight rows and eight places, finding every place exactly once also proves that no rank is
// out of range or repeated. Two rows sharing rank 3 would give found == 2 at place 3 and stop the
// build.
template <std::size_t ImageCodecRow::*rank>
constexpr bool isPermutation() {
    for (std::size_t place = 0; place < imageCodecCount; ++place) {
        std::size_t found = 0;
        for (const ImageCodecRow& row : imageCodecTable) {
            found += row.*rank == place ? 1 : 0;
        }
        if (found != 1) {
            return false;
        }
    }
    return true;
}
// orderBy relies on these three checks: a repeated rank would overwrite one slot and leave another
// null, and the detection loops dereference the slots without a test.
static_assert(isPermutation<&ImageCodecRow::quickRank>(), "every quick-test place is taken once");
static_assert(isPermutation<&ImageCodecRow::bufferProbeRank>(), "every buffer-probe place is taken once");
static_assert(isPermutation<&ImageCodecRow::fileProbeRank>(), "every file-probe place is taken once");

// Inverts a rank: the row's rank becomes the index and the slot points back into imageCodecTable.
// BMP has quickRank 0 and fileProbeRank 2, so it stands first in quickOrder and third in
// fileOrder.
template <std::size_t ImageCodecRow::*rank>
constexpr Order orderBy() {
    Order order{};
    for (const ImageCodecRow& row : imageCodecTable) {
        order[row.*rank] = &row;
    }
    return order;
}

constexpr std::size_t extensionCount() {
    std::size_t count = 0;
    for (const ImageCodecRow& row : imageCodecTable) {
        for (const wchar_t* extension : row.extensions) {
            count += extension != nullptr ? 1 : 0;
        }
    }
    return count;
}
// Ties the 13 in the header to the table, now 2+1+1+2+4+1+1+1. A new extension must raise that
// size in the declaration and in the definition below.
static_assert(extensionCount() == std::tuple_size_v<decltype(supportedExtensionsArray)>);

// Keeps row order, then slot order, skipping null slots: ".tif" lands at index 4 and ".wsq" at 12.
constexpr auto flattenExtensions() {
    std::array<SupportedExtension, extensionCount()> flat{};
    std::size_t next = 0;
    for (const ImageCodecRow& row : imageCodecTable) {
        for (const wchar_t* extension : row.extensions) {
            if (extension != nullptr) {
                flat[next++] = SupportedExtension{extension, row.format};
            }
        }
    }
    return flat;
}

}  // namespace

constinit const std::array<SupportedExtension, 13> supportedExtensionsArray = flattenExtensions();

namespace {

constinit const Order quickOrder = orderBy<&ImageCodecRow::quickRank>();
// Differs from fileOrder in one swap: BMP goes before TIFF for buffers and after it for files.
constinit const Order bufferOrder = orderBy<&ImageCodecRow::bufferProbeRank>();
constinit const Order fileOrder = orderBy<&ImageCodecRow::fileProbeRank>();

}  // namespace

const Order& quickCheckOrder() {
    return quickOrder;
}

const Order& bufferProbeOrder() {
    return bufferOrder;
}

const Order& fileProbeOrder() {
    return fileOrder;
}

// Searches by value because the format codes have gaps and cannot serve as an index. The row
// returned belongs to the table and lives as long as the program.
const ImageCodecRow* FindCodecRow(eQI_ImageFormats format) {
    for (const ImageCodecRow& row : imageCodecTable) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace imaging

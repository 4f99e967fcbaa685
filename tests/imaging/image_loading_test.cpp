// Loading: light names in file names, the 24-or-8-bit conversion, files and folders through the
// load commands, and the buffer search that finds an image behind leading junk within its
// length and attempt bounds.
#include "imaging/image_loading.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/image_codec.h"
#include "imaging/imaging_commands.h"
#include "imaging/jpeg_test_support.h"
#include "imaging/loading_test_support.h"

namespace {

using imaging_test::Bytes;
using imaging_test::depthOf;
using imaging_test::fileBytes;
using imaging_test::rawImage;
using imaging_test::wide;

// One bit, 0x40000000 in the values below, that ".HR" in a file name adds to a light: white is 6
// and WHITE.HR is 0x40000006.
constexpr uint32_t highResolution = imaging::highResolutionLight;

// A container the library handed out, released through it at scope end.
struct Loaded {
    // Has to start as null, because the load functions refuse an output pointer that is already
    // set.
    TResultContainer* container = nullptr;
    ~Loaded() { imaging::ReleaseContainer(container); }
};

// The same for a list. A test that releases the list itself must set the pointer back to null, or
// the destructor releases it a second time.
struct LoadedList {
    TResultContainerList* list = nullptr;
    ~LoadedList() { imaging::ReleaseContainerList(list); }
};

// Pins the rules for reading a light from a name: case does not matter, folder names do not count,
// and -1 means no light was found, which is different from 0 for OFF.
TEST(LightNames, FromFileNames) {
    struct Case {
        const wchar_t* path;
        int light;
    };
    // The ".HR" mark counts only beside a light name: "uv_254.hr" gives 0x80000 plus the high
    // resolution bit, while "page.HR" stays at -1. "/WHITE/photo.jpg" is -1 because the light is
    // in the folder part.
    Case const cases[] = {
        {L"/sample/white.HR.jpg", 0x40000006},
        {L"/sample/IR_TOP.png", 0x8},
        // Substring matches in table order: any name containing "IR" reads as infrared.
        {L"/sample/FIRST.bmp", 0x18},
        {L"/sample/page.jpg", -1},
        {L"/sample/WHITE_GRAY.jpg", 0x2000000},
        {L"/sample/axial_white.bmp", 0xC00},
        {L"/sample/uv_254.hr.jpg", 0x40080000},
        {L"/sample/OFF.jpg", 0},
        {L"/sample/page.HR.jpg", -1},
        {L"/WHITE/photo.jpg", -1},
        {nullptr, -1},
    };
    for (const Case& c : cases) {
        // The null row gets a label of its own, so the null pointer is not handed to the string
        // conversion.
        SCOPED_TRACE(c.path != nullptr ? common::UnicodeUtils::WStrToUtf8(c.path) : "null");
        EXPECT_EQ(imaging::GetLightFromFileName(c.path), c.light);
    }
}

// Walks the library's own table, so a row added there is tested without a change here. Each light
// goes to a name and back, once plain and once with the high resolution bit.
TEST(LightNames, EveryNamedLightReadsBack) {
    for (const imaging::FileNameLight& row : imaging::fileNameToLightArray) {
        for (uint32_t light : {row.light, row.light | highResolution}) {
            SCOPED_TRACE(light);
            std::wstring const name = imaging::GetFileNameFromLight(static_cast<eZAVO_Lights>(light));
            // An assertion that stops the test, since an empty name would build the path
            // "/sample/.jpg" and the comparison below would say nothing about this light.
            ASSERT_FALSE(name.empty());
            // 0x200 is written as "AXIAL_WHITE", which reads as 0xC00.
            uint32_t const expected =
                (light & ~highResolution) == 0x200 ? (light & highResolution) | 0xC00 : light;
            EXPECT_EQ(imaging::GetLightFromFileName((L"/sample/" + name + L".jpg").c_str()),
                      static_cast<int>(expected));
        }
    }
    // Fixed spellings, which the round trip above cannot pin because it accepts whatever name
    // reads back. A light without a name, such as 0x800000, gives an empty string.
    EXPECT_EQ(imaging::GetFileNameFromLight(static_cast<eZAVO_Lights>(0x40000006)), L"WHITE.HR");
    EXPECT_EQ(imaging::GetFileNameFromLight(static_cast<eZAVO_Lights>(0x40000000)), L"OFF.HR");
    EXPECT_EQ(imaging::GetFileNameFromLight(static_cast<eZAVO_Lights>(0x100)), L"IR_LUMINESCENCE");
    EXPECT_EQ(imaging::GetFileNameFromLight(static_cast<eZAVO_Lights>(0x800000)), L"");
}

// The target depth depends on the light as well as the image: a grey image with few bits becomes
// 8-bit under infrared and 24-bit under white, while a palette with real colours becomes 24-bit
// even under infrared.
TEST(Conversion, TwentyFourOrEightBits) {
    struct Case {
        const char* name;
        int bitCount;
        bool greyPalette;
        uint32_t light;
        int expected;
    };
    Case const cases[] = {
        {"1-bit grey under an infrared light", 1, true, 8, 8},
        {"1-bit grey under white", 1, true, 6, 24},
        {"4-bit grey under white", 4, true, 6, 24},
        {"8-bit grey stays", 8, true, 6, 8},
        {"8-bit colour palette under infrared", 8, false, 8, 24},
        {"16-bit", 16, true, 8, 24},
        {"24-bit stays", 24, true, 8, 24},
        {"32-bit", 32, true, 6, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const size = imaging::CImageCodec::CalculateBitmapSize(3, 2, c.bitCount, 32);
        // The two resolutions differ, 100 across and 200 down, so a conversion that swaps or drops
        // them is noticed by the checks at the end of the loop.
        TRawImageContainer* image = imaging::CImageCodec::AllocateRawImageContainer(
            c.bitCount, 3, 2, static_cast<int>(size), 100, 200);
        // Entry 7 becomes blue 1, green 2, red 3, which is not grey, and one such entry is enough
        // to make it a colour palette. The row that asks for this is 8-bit, so its palette has an
        // entry 7.
        if (!c.greyPalette) {
            image->bmi->bmiColors[7] = tagRGBQUAD{1, 2, 3, 0};
        }
        // The container lives on the stack and only its image belongs to the library, so the loop
        // ends by releasing the image alone and not the container.
        TResultContainer container{1, c.light, 16, image, 0, nullptr, 0, 0};
        // Asked before the conversion, because the answer describes the image the container holds
        // at that moment.
        uint32_t const converts = imaging::ConvertTo24or8bppDepth(container);
        imaging::ConvertTo24or8bpp(&container);
        EXPECT_EQ(depthOf(container), c.expected);
        // The answer is the depth to convert to, or 0 when the image can stay: 1-bit grey under
        // light 8 answers 8, and a 24-bit image answers 0.
        EXPECT_EQ(converts, c.bitCount == c.expected ? 0u : static_cast<uint32_t>(c.expected));
        if (c.bitCount == c.expected) {
            // An image that already has the right depth is kept, not copied, so the pointer is the
            // same.
            EXPECT_EQ(rawImage(container), image);
        } else {
            // The replaced image went back through the registry.
            EXPECT_FALSE(imaging_test::owned(image));
            EXPECT_EQ(rawImage(container)->bmi->bmiHeader.biXPelsPerMeter, 100);
            EXPECT_EQ(rawImage(container)->bmi->bmiHeader.biYPelsPerMeter, 200);
        }
        // Read from the container again, because after a conversion the local pointer names an
        // image that is already released.
        imaging::ReleaseRawImage(rawImage(container));
    }
    // Type 2 marks a container with file bytes instead of a decoded image, as the folder test
    // below shows. There is no depth to convert, and turning it grey is refused.
    TResultContainer bytes{2, 6, 4, nullptr, 0, nullptr, 0, 0};
    EXPECT_EQ(imaging::ConvertTo24or8bppDepth(bytes), 0u);
    EXPECT_EQ(imaging::MakeGrayscale(&bytes), imaging::QI_Result_Failed);
    EXPECT_EQ(imaging::MakeGrayscale(nullptr), imaging::QI_Result_Failed);
}

// GoogleTest builds a new fixture for each test, so every test starts with these four files in a
// folder of its own and does not see files another test has added.
class LoadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The same 1-bit picture is stored under a white and an infrared name, so a difference
        // between the two results can only come from the name.
        write("WHITE.bmp", imaging_test::oneBitBmp());
        write("IR_TOP.bmp", imaging_test::oneBitBmp());
        write("WHITE_palette.bmp", imaging_test::colourPaletteBmp());
        write("junk.jpg", Bytes(300, 0x11));
    }
    void write(const std::string& name, const Bytes& bytes) {
        paravon_test::writeFile(folder_.file(name), bytes);
    }
    // The wide form of the path, for the overloads and folder functions that take wchar_t.
    std::wstring path(const std::string& name) const { return wide(folder_.file(name)); }

    paravon_test::TempDir folder_;
};

// One set of bytes ends at 24 bits as WHITE.bmp and at 8 bits as IR_TOP.bmp. Without conversion
// the decoded depth stays, 1 or 8 bits, but the light is still taken from the name.
TEST_F(LoadFiles, LightFromTheNameDecidesTheConversion) {
    struct Case {
        const char* file;
        bool convert;
        uint32_t light;
        int depth;
    };
    Case const cases[] = {
        {"WHITE.bmp", true, 6, 24}, {"IR_TOP.bmp", true, 8, 8},         {"WHITE_palette.bmp", true, 6, 24},
        {"WHITE.bmp", false, 6, 1}, {"WHITE_palette.bmp", false, 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.convert ? " converted" : " as decoded"));
        Loaded loaded;
        std::wstring const file = path(c.file);
        using Load = imaging::eQI_Results (*)(const wchar_t*, TResultContainer**);
        // LoadFromFile has a wide and a narrow overload. Naming the pointer type picks the wide
        // one and gives both branches of the conditional the same type.
        Load const load = c.convert ? Load{imaging::LoadFromFile} : Load{imaging::LoadFromFileNoConversion};
        ASSERT_EQ(load(file.c_str(), &loaded.container), imaging::QI_Result_Ok);
        // A decoded image is type 1 with a buf_length of 16, whatever the size of the picture.
        EXPECT_EQ(loaded.container->result_type, 1);
        EXPECT_EQ(loaded.container->buf_length, 16u);
        EXPECT_EQ(loaded.container->light, c.light);
        EXPECT_EQ(loaded.container->page_idx, 0);
        EXPECT_EQ(depthOf(*loaded.container), c.depth);
    }
}

// Stores one JPEG under four names and compares the loaded pixels with those of the djpeg tool, a
// decoder outside the library, so the test is skipped where that tool cannot be used.
TEST_F(LoadFiles, JpegFilesUnderTheirLights) {
    SKIP_WITHOUT_DJPEG();
    Bytes const jpeg = fileBytes(imaging_test::jpegFixture("baseline.jpg"));
    write("white.HR.jpg", jpeg);
    write("IR_TOP.jpg", jpeg);
    write("scan.jpg", jpeg);
    // A UTF-8 name through the narrow form.
    write("Übersicht_UV.jpg", jpeg);
    struct Case {
        const char* file;
        uint32_t light;
        // Infrared images are loaded as grey, so djpeg has to be told to produce grey for that row
        // too.
        const char* djpegOptions;
    };
    // "scan.jpg" names no light, and the load then falls back to 6, white, instead of storing the
    // -1 that the name lookup gives.
    Case const cases[] = {
        {"white.HR.jpg", 0x40000006, ""},
        {"IR_TOP.jpg", 8, "-grayscale"},
        {"scan.jpg", 6, ""},
        {"Übersicht_UV.jpg", 0x80, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Loaded loaded;
        // A narrow path picks the char overload here; the other tests of this fixture use the wide
        // one.
        ASSERT_EQ(imaging::LoadFromFile(folder_.file(c.file).c_str(), &loaded.container),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(loaded.container->light, c.light);
        imaging_test::expectSamePixels(
            imaging_test::rawPixels(*rawImage(*loaded.container)),
            imaging_test::djpegPixels(imaging_test::jpegFixture("baseline.jpg"), c.djpegOptions));
    }
}

// Separates two kinds of failure: a file that cannot be decoded returns QI_Result_Failed, while
// wrong arguments return QI_Result_BadParameter and leave the output pointer untouched.
TEST_F(LoadFiles, RefusalsAndTheirContainers) {
    // The container is handed out before the read and comes back with its error.
    Loaded junk;
    EXPECT_EQ(imaging::LoadFromFile(path("junk.jpg").c_str(), &junk.container), imaging::QI_Result_Failed);
    ASSERT_NE(junk.container, nullptr);
    EXPECT_TRUE(junk.container->buffer == nullptr);
    Loaded missing;
    EXPECT_EQ(imaging::LoadFromFile(path("missing.bmp").c_str(), &missing.container),
              imaging::QI_Result_Failed);

    Loaded set;
    TResultContainer existing{};
    set.container = nullptr;
    // An output pointer that already points somewhere is refused. The container is a local
    // variable, so it is kept out of Loaded, whose destructor would hand it to the library for
    // release.
    TResultContainer* preset = &existing;
    EXPECT_EQ(imaging::LoadFromFile(path("WHITE.bmp").c_str(), &preset), imaging::QI_Result_BadParameter);
    // The cast is needed to choose between the two overloads, because a bare nullptr fits both.
    EXPECT_EQ(imaging::LoadFromFile(static_cast<const wchar_t*>(nullptr), &set.container),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::LoadFromFile(static_cast<const char*>(nullptr), &set.container),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::LoadFromFile(path("WHITE.bmp").c_str(), nullptr), imaging::QI_Result_BadParameter);
    // Unlike the junk file above, a call refused for its arguments hands out no container.
    EXPECT_EQ(set.container, nullptr);
}

// Loads one folder twice, decoded and as raw file bytes, and then follows every block of both
// lists through the release.
TEST_F(LoadFiles, FoldersLoadNamedImagesInNameOrder) {
    paravon_test::TempDir sample;
    Bytes const jpeg = fileBytes(imaging_test::jpegFixture("baseline.jpg"));
    imaging_test::LibraryImage picture(24, 5, 3);
    picture.fillNoise(22);
    imaging_test::EncodedBlock encoded;
    ASSERT_EQ(imaging::pngImageCodec.WriteBuffer(&encoded.block, &encoded.length, 6, picture.raw),
              imaging::QI_Result_Ok);
    Bytes const png = encoded.bytes();
    // The files are written with WHITE before UV, but the lists must have UV first, so the order
    // comes from the names and not from when the files were created.
    paravon_test::writeFile(sample.file("WHITE.jpg"), jpeg);
    paravon_test::writeFile(sample.file("UV.png"), png);
    paravon_test::writeFile(sample.file("notes.txt"), Bytes{'h', 'i'});
    std::wstring const folder = wide(sample.path());

    // Has to exist before the load whose lines it collects. The lines are checked before the
    // second load, so nothing that load logs can mix with them.
    imaging_test::LogCapture log;
    LoadedList images;
    ASSERT_EQ(imaging::LoadDirectory(folder.c_str(), &images.list), imaging::QI_Result_Ok);
    ASSERT_EQ(images.list->Count, 2u);
    EXPECT_EQ(images.list->List[0].light, 0x80u);
    EXPECT_EQ(images.list->List[1].light, 6u);
    EXPECT_EQ(depthOf(images.list->List[0]), 24);
    EXPECT_EQ(depthOf(images.list->List[1]), 24);
    // The order is by character code, in which capitals come before small letters, so notes.txt is
    // last. A file that is not an image is logged and passed over without failing the load.
    EXPECT_EQ(
        log.lines("Imaging", common::log::level::Info),
        (std::vector<std::string>{"LoadDirectory(): " + sample.path(), "read_dir(): good file 'UV.png'",
                                  "read_dir(): good file 'WHITE.jpg'", "read_dir(): bad file 'notes.txt'"}));

    // The buffer variant does not decode: each container is type 2 and holds the bytes of its file
    // unchanged, with the light still taken from the name.
    LoadedList buffers;
    ASSERT_EQ(imaging::LoadDirectoryBuffers(folder.c_str(), &buffers.list), imaging::QI_Result_Ok);
    ASSERT_EQ(buffers.list->Count, 2u);
    TResultContainer const& uv = buffers.list->List[0];
    TResultContainer const& white = buffers.list->List[1];
    EXPECT_EQ(uv.result_type, 2);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(uv.buffer), static_cast<uint8_t*>(uv.buffer) + uv.buf_length), png);
    EXPECT_EQ(white.result_type, 2);
    EXPECT_EQ(white.light, 6u);
    EXPECT_EQ(
        Bytes(static_cast<uint8_t*>(white.buffer), static_cast<uint8_t*>(white.buffer) + white.buf_length),
        jpeg);

    // Released lists leave nothing in the registry.
    std::vector<const void*> blocks = {images.list, images.list->List, buffers.list, buffers.list->List};
    // The addresses are gathered before the release, since the lists cannot be read afterwards.
    for (TResultContainerList* list : {images.list, buffers.list}) {
        for (uint32_t i = 0; i < list->Count; ++i) {
            for (const void* block : imaging_test::blocksOf(list->List[i])) {
                blocks.push_back(block);
            }
        }
    }
    // Without this check the one after the release would also pass for addresses the registry had
    // never known.
    for (const void* block : blocks) {
        EXPECT_TRUE(imaging_test::owned(block));
    }
    // Released by hand so that the result can be checked. The pointers are then cleared, which
    // keeps the destructors of the two holders from releasing the lists again.
    EXPECT_EQ(imaging::ReleaseContainerList(images.list), imaging::QI_Result_Ok);
    EXPECT_EQ(imaging::ReleaseContainerList(buffers.list), imaging::QI_Result_Ok);
    images.list = nullptr;
    buffers.list = nullptr;
    for (const void* block : blocks) {
        EXPECT_FALSE(imaging_test::owned(block));
    }
}

// A folder that is missing or has no image yields no list at all, while a folder whose image
// cannot be decoded yields a list that the caller still has to release.
TEST_F(LoadFiles, FolderFailures) {
    paravon_test::TempDir empty;
    paravon_test::writeFile(empty.file("notes.txt"), Bytes{'h'});
    paravon_test::TempDir broken;
    // IR.jpg sorts before WHITE.bmp, so the unreadable file is met first and the good one after it
    // is not loaded.
    paravon_test::writeFile(broken.file("IR.jpg"), Bytes(300, 0x11));
    paravon_test::writeFile(broken.file("WHITE.bmp"), imaging_test::colourBmp());
    std::string const missing = folder_.file("no-such-folder");

    imaging_test::LogCapture log;
    LoadedList none;
    EXPECT_EQ(imaging::LoadDirectory(wide(missing).c_str(), &none.list), imaging::QI_Result_Failed);
    EXPECT_EQ(imaging::LoadDirectory(wide(empty.path()).c_str(), &none.list), imaging::QI_Result_Failed);
    // Still null after two failures, which is why the same holder can be used again for the null
    // folder further down.
    EXPECT_EQ(none.list, nullptr);
    std::vector<std::string> const lines = log.lines("Imaging", common::log::level::Info);
    // Looks for one line among all that were logged, because both failed loads write to the same
    // capture.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "read_dir(): no directory found at '" + missing + "'"),
              lines.end());

    // The first failing read stops the loading; the list keeps its count with the rest zero.
    LoadedList partial;
    EXPECT_EQ(imaging::LoadDirectory(wide(broken.path()).c_str(), &partial.list), imaging::QI_Result_Failed);
    ASSERT_NE(partial.list, nullptr);
    ASSERT_EQ(partial.list->Count, 2u);
    EXPECT_EQ(partial.list->List[1].result_type, 0);
    EXPECT_TRUE(partial.list->List[1].buffer == nullptr);

    TResultContainerList existing{};
    // The list is a local variable, so it stays out of LoadedList and is not released. The load
    // must refuse it because the output pointer is already set.
    TResultContainerList* preset = &existing;
    EXPECT_EQ(imaging::LoadDirectory(wide(broken.path()).c_str(), &preset), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::LoadDirectory(nullptr, &none.list), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::LoadDirectoryBuffers(wide(broken.path()).c_str(), nullptr),
              imaging::QI_Result_BadParameter);
}

// Gives the tests a JPEG in memory and its pixels as djpeg decodes them. Skipping in SetUp keeps
// the test body from running without these two values.
class BufferSearch : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DJPEG();
        jpeg_ = fileBytes(imaging_test::jpegFixture("baseline.jpg"));
        expected_ = imaging_test::djpegPixels(imaging_test::jpegFixture("baseline.jpg"));
    }

    // The caller passes in the holder, so the container lives on for its checks and is released
    // when the caller's scope ends. The holder must be unused, as a set pointer is refused.
    imaging::eQI_Results load(const Bytes& data, Loaded& loaded) {
        return imaging::LoadFromBuffer(data.data(), data.size(), &loaded.container);
    }

    Bytes jpeg_;
    imaging_test::BmpPixels expected_;
};

TEST_F(BufferSearch, FindsAnImageBehindLeadingBytes) {
    // A BMP header whose pixels are cut off, then the JPEG: the failed BMP attempts leave nothing
    // behind that would stop the JPEG decode.
    imaging_test::BmpSpec cut;
    cut.width = 1000;
    cut.height = 1000;
    Bytes const truncatedBmp = imaging_test::buildBmp(cut);
    // Holds the same picture as baseline.jpg, so all four rows can be compared with the same
    // expected pixels.
    Bytes const exif = fileBytes(imaging_test::jpegFixture("exif.jpg"));
    struct Case {
        const char* name;
        Bytes prefix;
        Bytes image;
    };
    Case const cases[] = {
        {"at the start", {}, jpeg_},
        {"10 bytes of junk", Bytes(10, 0x11), jpeg_},
        {"a truncated BMP", truncatedBmp, jpeg_},
        // The quick test misses an EXIF JPEG; the full probe at the start finds it.
        {"EXIF at the start", {}, exif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.prefix;
        data.insert(data.end(), c.image.begin(), c.image.end());
        Loaded loaded;
        ASSERT_EQ(load(data, loaded), imaging::QI_Result_Ok);
        // A buffer has no file name to read a light from, so the load uses 6, white.
        EXPECT_EQ(loaded.container->light, 6u);
        imaging_test::expectSamePixels(imaging_test::rawPixels(*rawImage(*loaded.container)), expected_);
    }
}

// The two rows differ by one byte of length. The image sits at offset 10 in both, so it is found
// only if the search goes past the first offset.
TEST_F(BufferSearch, LengthBoundsTheSearch) {
    struct Case {
        size_t total;
        imaging::eQI_Results expected;
    };
    // Beyond the bound only the first offset is tried: it is junk, which no codec recognises.
    Case const cases[] = {{imaging::maxSearchedBufferLength, imaging::QI_Result_Ok},
                          {imaging::maxSearchedBufferLength + 1, imaging::QI_Result_Failed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        Bytes data(10, 0x11);
        data.insert(data.end(), jpeg_.begin(), jpeg_.end());
        // Fills up with zeros behind the JPEG until the buffer has exactly the wanted length. The
        // first row shows that these zeros do not disturb the decoding.
        data.resize(c.total, 0);
        Loaded loaded;
        EXPECT_EQ(load(data, loaded), c.expected);
    }
}

// The attempt on the real image counts as well: one bogus start fewer than the limit leaves
// exactly one attempt for it, and as many as the limit leaves none.
TEST_F(BufferSearch, DecodeAttemptsAreBounded) {
    // Each bogus JFIF start (an APP0 segment of length 0) costs one decode attempt.
    Bytes const bogus = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00};
    struct Case {
        int bogusStarts;
        // Running out of attempts gives QI_Result_InvalidData, not the QI_Result_Failed of a
        // buffer in which nothing was recognised.
        imaging::eQI_Results expected;
    };
    Case const cases[] = {{imaging::maxBufferDecodeAttempts - 1, imaging::QI_Result_Ok},
                          {imaging::maxBufferDecodeAttempts, imaging::QI_Result_InvalidData}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bogusStarts);
        Bytes data;
        for (int i = 0; i < c.bogusStarts; ++i) {
            data.insert(data.end(), bogus.begin(), bogus.end());
        }
        data.insert(data.end(), jpeg_.begin(), jpeg_.end());
        Loaded loaded;
        EXPECT_EQ(load(data, loaded), c.expected);
    }
}

TEST_F(BufferSearch, ArgumentsAndContainers) {
    Loaded grey;
    ASSERT_EQ(imaging::LoadFromBufferGrayscale(jpeg_.data(), jpeg_.size(), &grey.container),
              imaging::QI_Result_Ok);
    // 24 is 0x18, the same light that a name with just "IR" gives, so the ordinary conversion for
    // infrared produces the 8-bit grey image.
    EXPECT_EQ(grey.container->light, 24u);
    EXPECT_EQ(depthOf(*grey.container), 8);

    Loaded none;
    // These functions check their arguments before any container is made, so the output stays
    // null. The command behind them behaves differently, as the rows below show.
    EXPECT_EQ(imaging::LoadFromBuffer(jpeg_.data(), 0, &none.container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::LoadFromBuffer(nullptr, jpeg_.size(), &none.container),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::LoadFromBuffer(jpeg_.data(), jpeg_.size(), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(none.container, nullptr);

    // The command itself creates the container before it looks at the length, keeps the light of
    // a caller's container, and converts only when asked.
    struct Case {
        const char* name;
        imaging::eQI_Commands command;
        Bytes data;
        // Passed apart from the data, so a row can claim a length the buffer does not have.
        // INT_MAX + 1 is 2147483648, and the command has to refuse it without reading that far.
        uint64_t length;
        uint32_t light;
        imaging::eQI_Results expected;
        // 0 marks a row that ends in an error and so has no image whose depth could be checked.
        int depth;
    };
    // An 8-bit image with a colour palette shows whether a conversion took place: it becomes
    // 24-bit with one command and stays 8-bit with the other.
    Bytes const palette = imaging_test::colourPaletteBmp();
    Case cases[] = {
        {"empty", imaging::QI_Command_LoadBuffer, jpeg_, 0, 0, imaging::QI_Result_BadParameter, 0},
        {"too long", imaging::QI_Command_LoadBuffer, jpeg_, uint64_t{INT_MAX} + 1, 0,
         imaging::QI_Result_BadParameter, 0},
        {"light of the record", imaging::QI_Command_LoadBuffer, palette, palette.size(), 0x80,
         imaging::QI_Result_Ok, 24},
        {"as decoded", imaging::QI_Command_LoadBufferNoConversion, palette, palette.size(), 0x80,
         imaging::QI_Result_Ok, 8},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::QI_LoadFileBufferParameters buffer{c.data.data(), c.length, c.light};
        Loaded loaded;
        // The command receives the address of the container pointer, so it can either create a
        // container or fill the one the pointer already names.
        imaging::QI_Parameters parameters{&buffer, &loaded.container};
        EXPECT_EQ(imaging::ExecuteCommand(c.command, &parameters), c.expected);
        ASSERT_NE(loaded.container, nullptr);
        // A light of 0 in the record means none was given and becomes 6, even when the load fails
        // afterwards.
        EXPECT_EQ(loaded.container->light, c.light == 0 ? 6u : c.light);
        if (c.depth != 0) {
            EXPECT_EQ(depthOf(*loaded.container), c.depth);
        }
    }
    // The light is set in the container while the record has 0. The container's 8 must win, and
    // being infrared it also decides that the JPEG ends as 8-bit grey.
    TResultContainer callers{};
    callers.light = 8;
    TResultContainer* target = &callers;
    imaging::QI_LoadFileBufferParameters buffer{jpeg_.data(), jpeg_.size(), 0};
    imaging::QI_Parameters parameters{&buffer, &target};
    ASSERT_EQ(imaging::ExecuteCommand(imaging::QI_Command_LoadBuffer, &parameters), imaging::QI_Result_Ok);
    EXPECT_EQ(callers.light, 8u);
    EXPECT_EQ(depthOf(callers), 8);
    // Only the image came from the library; the container is a local variable and must not be
    // released with it.
    imaging::ReleaseRawImage(rawImage(callers));
}

}  // namespace

namespace {

// TIFF and GIF buffers load like any other format, also behind leading bytes: the buffer search
// finds them with their codecs' quick tests, and the load conversion makes 24-bit colour.
TEST(LoadBuffers, TiffAndGifAreFoundBehindLeadingBytes) {
    imaging_test::LibraryImage picture(24, 6, 4);
    picture.fillNoise(47);
    struct Case {
        const char* name;
        imaging::CImageCodec* codec;
    };
    Case const cases[] = {{"TIFF", &imaging::tiffImageCodec}, {"GIF", &imaging::gifImageCodec}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging_test::EncodedBlock encoded;
        ASSERT_EQ(c.codec->WriteBuffer(&encoded.block, &encoded.length, 75, picture.raw),
                  imaging::QI_Result_Ok);
        // What the codec itself makes of its own output.
        imaging_test::DecodeResult direct;
        // The codec's own decoding serves as the reference, not the source picture, so the test
        // judges the search and the conversion and not how exactly a format keeps colours.
        ASSERT_EQ(c.codec->ReadBuffer(encoded.block, encoded.length, &direct.container),
                  imaging::QI_Result_Ok);
        // Brought to plain RGB, so images of different depths can be compared byte by byte.
        Bytes const expected = imaging_test::toRgb(*direct.image()).rgb;
        for (std::size_t junk : {0, 10}) {
            SCOPED_TRACE(junk);
            // Parentheses matter here: they make a vector of that many bytes of 0x11, while braces
            // would make one with two elements.
            Bytes data(junk, 0x11);
            Bytes const bytes = encoded.bytes();
            data.insert(data.end(), bytes.begin(), bytes.end());
            Loaded loaded;
            ASSERT_EQ(imaging::LoadFromBuffer(data.data(), data.size(), &loaded.container),
                      imaging::QI_Result_Ok);
            auto* image = static_cast<TRawImageContainer*>(loaded.container->buffer);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->bmi->bmiHeader.biBitCount, 24);
            EXPECT_EQ(imaging_test::toRgb(*image).rgb, expected);
        }
    }
}

}  // namespace

namespace {

// A scanned page's look: a light paper grain and dark blocks of print, at a page's size.
void fillPage(const imaging_test::LibraryImage& page) {
    // Expects a positive height and 8 or 24 bits per pixel. With the negative height that bitmap
    // headers use for top-down rows, the loop would not run and the page would stay unfilled.
    tagBITMAPINFOHEADER const& header = page.header();
    uint32_t const bytesPerPixel = header.biBitCount / 8;
    // Rows are padded to 32 bits, so the step between them can exceed the pixel bytes: 2953 pixels
    // of 3 bytes are 8859 bytes, and the stride is 8860.
    uint32_t const stride = imaging::CImageCodec::CalculateRowStride(header.biWidth, header.biBitCount, 32);
    // A fixed start makes the page the same in every run. The arithmetic is unsigned, so the
    // overflow in the loop wraps in a defined way.
    uint32_t grain = 12345;
    for (int y = 0; y < header.biHeight; ++y) {
        uint8_t* row = page.raw->bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < header.biWidth; ++x) {
            grain = grain * 1103515245u + 12345u;
            // Cells are 48 by 64 pixels and every fifth one along a row is dark, moving one cell
            // to the left with each row of cells. Only the upper 40 lines of a cell are print,
            // which leaves gaps like those between lines of text.
            bool const print = (x / 48 + y / 64) % 5 == 0 && y % 64 < 40;
            for (uint32_t c = 0; c < bytesPerPixel; ++c) {
                // Each channel takes its own four bits of the grain, from bit 16, 20 or 24. That
                // adds 0 to 15, so print lies in 40 to 55 and paper in 225 to 240, and the byte
                // cannot overflow.
                row[static_cast<std::size_t>(x) * bytesPerPixel + c] =
                    static_cast<uint8_t>((print ? 40 : 225) + (grain >> (16 + 4 * c) & 15));
            }
        }
    }
}

// Pages as large as a reader gives pass the limits every decoder sets (the pixel limit, and what
// the bytes of a compressed picture must be): a passport page at 600 dpi in every format the
// service takes that has an encoder here, and an A3 page at 600 dpi, 70 million pixels, as JPEG.
TEST(LoadBuffers, PagesOfARealReaderLoadInEveryFormat) {
    struct Case {
        const char* name;
        imaging::CImageCodec* codec;
        // WSQ is a format for grey images, so its row has 8 bits where the others have 24.
        uint32_t bitCount;
        int width;
        int height;
    } const cases[] = {
        {"JPEG", &imaging::jpegImageCodec, 24, 2953, 2079},
        {"PNG", &imaging::pngImageCodec, 24, 2953, 2079},
        {"BMP", &imaging::bmpImageCodec, 24, 2953, 2079},
        {"TIFF", &imaging::tiffImageCodec, 24, 2953, 2079},
        {"GIF", &imaging::gifImageCodec, 24, 2953, 2079},
        {"WebP", &imaging::webpImageCodec, 24, 2953, 2079},
        {"JPEG 2000", &imaging::j2kImageCodec, 24, 2953, 2079},
        {"WSQ", &imaging::wsqImageCodec, 8, 2953, 2079},
        {"JPEG, A3", &imaging::jpegImageCodec, 24, 7016, 9921},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        {
            // The inner scope frees the page and the encoder's block before the load starts; the
            // A3 page alone takes about 209 million bytes. 23622 pixels per metre is 600 dpi, 600
            // / 0.0254.
            imaging_test::LibraryImage page(c.bitCount, c.width, c.height, 23622);
            fillPage(page);
            imaging_test::EncodedBlock encoded;
            ASSERT_EQ(c.codec->WriteBuffer(&encoded.block, &encoded.length, 75, page.raw),
                      imaging::QI_Result_Ok);
            // Copied out because the encoded block is released at the end of this scope.
            file = encoded.bytes();
        }
        Loaded loaded;
        ASSERT_EQ(imaging::LoadFromBuffer(file.data(), file.size(), &loaded.container),
                  imaging::QI_Result_Ok);
        auto* image = static_cast<TRawImageContainer*>(loaded.container->buffer);
        ASSERT_NE(image, nullptr);
        // Only the size is compared, because some of these formats, such as JPEG, do not give back
        // the exact pixels.
        EXPECT_EQ(image->bmi->bmiHeader.biWidth, c.width);
        EXPECT_EQ(image->bmi->bmiHeader.biHeight, c.height);
    }
}

}  // namespace

// The imaging module over real folders and files: the load command's sources in their order and
// its fallback to the input list's image files, the save command's file and folder forms, and
// the commands it leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/strings/unicode_utils.h"
#include "imaging/imaging_commands.h"
#include "imaging/imaging_module.h"
#include "imaging_save_test_support.h"

namespace {

using imaging_test::patternImage;
using imaging_test::pilDescribe;
using imaging_test::rawContainer;
using imaging_test::wide;
namespace fs = std::filesystem;

// The assertion ends only this helper when a write fails; the calling test runs on and fails later
// on its own expectations. No format is passed, only a path and a container.
void writeImage(const std::string& path, int width, int height) {
    auto image = patternImage(width, height, 24);
    ASSERT_EQ(imaging::WriteToFile(wide(path).c_str(), rawContainer(image.get())), imaging::QI_Result_Ok)
        << path;
}

// What a load handed back, flattened for comparison: widths[i] belongs to containers[i], and a
// container without a buffer is recorded as -1 rather than skipped, so the two vectors keep the
// same length.
struct Output {
    std::vector<TResultContainer> containers;
    std::vector<int> widths;
};

// A null list gives an empty Output. The containers are copied member by member, so their buffers
// are still those of the list and may be used only while the list's memory lives.
Output read(void* out) {
    Output result;
    const auto* list = static_cast<const TResultContainerList*>(out);
    for (uint32_t i = 0; list != nullptr && i < list->Count; ++i) {
        result.containers.push_back(list->List[i]);
        auto* image = static_cast<TRawImageContainer*>(list->List[i].buffer);
        result.widths.push_back(image != nullptr ? image->bmi->bmiHeader.biWidth : -1);
    }
    return result;
}

// No test here frees a loaded list, yet the base fixture counts leftover array blocks, so whatever
// the module still holds has to go with the module.
class ImagingModuleTest : public imaging_test::NoBlocksLeftTest {
protected:
    // The module takes its JSON as writable characters, so the text is copied into a local string
    // first. That copy dies on return, and the module must not keep a pointer to it.
    int process(int command, const std::string& json, TResultContainerList* input, void** out) {
        std::string text = json;
        return module_->process(command, input, text.data(), out, nullptr);
    }

    // Destroyed before the fixture checks for blocks left behind.
    std::unique_ptr<imaging::Imaging> module_ = std::make_unique<imaging::Imaging>();

    // GoogleTest runs TearDown before it destroys the fixture's members. Without the explicit
    // reset the module would still be alive when the base class counts the blocks.
    void TearDown() override {
        module_.reset();
        NoBlocksLeftTest::TearDown();
    }
};

// Commands 205 and 206 are listed by the module, but through this call they do nothing, just like
// numbers it does not list.
TEST_F(ImagingModuleTest, OffersItsCommandsAndIgnoresOthers) {
    std::vector<int> const commands(module_->commands.begin(), module_->commands.end());
    EXPECT_EQ(commands, (std::vector<int>{205, 206, 13101, 13102}));
    void* out = nullptr;
    // 13100 and 13103 are the direct neighbours of the two handled commands, so a range check that
    // is off by one would show up here.
    for (int command : {205, 206, 0, 13100, 13103}) {
        EXPECT_EQ(process(command, "{\"imaging\":{\"filePath\":\"/x.jpg\"}}", nullptr, &out), 0) << command;
    }
    // An ignored command answers 0, as a successful load does, so the untouched output pointer is
    // what shows that nothing was loaded.
    EXPECT_EQ(out, nullptr);
}

// Each picture has its own width (8, 5 and 3), so the list of widths alone tells which files were
// loaded and in which order.
TEST_F(ImagingModuleTest, LoadTriesItsSourcesInOrder) {
    std::string const folder = dir_.file("pages");
    writeImage(folder + "/WHITE.jpg", 8, 6);
    writeImage(folder + "/UV.bmp", 5, 4);
    writeImage(dir_.file("single.bmp"), 3, 2);

    // The three expected vectors run in parallel: element i of each describes container i of the
    // loaded list.
    struct Case {
        const char* name;
        std::string json;
        std::vector<int> widths;
        std::vector<uint32_t> lights;
        std::vector<int> pages;
    };
    // The folder gives UV (width 5, light 0x80) before WHITE (width 8, light 6), although WHITE
    // was written first. The grey copy of a sample comes last with the white width again. In the
    // "files" form a given light wins over the file name, so WHITE.jpg gets 128; an entry without
    // one gets light 6 and page 0, and the empty path adds no container.
    const Case cases[] = {
        {"a missing file falls through to the folder",
         "{\"imaging\":{\"filePath\":\"" + dir_.file("missing.jpg") + "\",\"dirPath\":\"" + folder + "\"}}",
         {5, 8},
         {0x80, 6},
         {0, 0}},
        {"one file", "{\"imaging\":{\"filePath\":\"" + dir_.file("single.bmp") + "\"}}", {3}, {6}, {0}},
        {"a sample adds a grey copy of its white image",
         "{\"imaging\":{\"samplePath\":\"" + folder + "\"}}",
         {5, 8, 8},
         {0x80, 6, 0x2000000},
         {0, 0, 0}},
        {"files with their lights and pages",
         "{\"imaging\":{\"files\":[{\"path\":\"" + dir_.file("single.bmp") + "\"},{\"path\":\"" + folder +
             "/WHITE.jpg\",\"light\":128,\"page\":1},{\"path\":\"\"}]}}",
         {3, 8},
         {6, 128},
         {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = nullptr;
        ASSERT_EQ(process(13101, c.json, nullptr, &out), 0);
        Output const loaded = read(out);
        EXPECT_EQ(loaded.widths, c.widths);
        std::vector<uint32_t> lights;
        std::vector<int> pages;
        for (const TResultContainer& container : loaded.containers) {
            lights.push_back(container.light);
            pages.push_back(container.page_idx);
        }
        EXPECT_EQ(lights, c.lights);
        EXPECT_EQ(pages, c.pages);
    }
}

// The list carries whole encoded files in memory instead of raw images, and the light and page of
// such a container must survive the decoding.
TEST_F(ImagingModuleTest, LoadFallsBackToTheInputListsImageFiles) {
    std::string const file = dir_.file("carried.bmp");
    writeImage(file, 6, 3);
    std::string const bytes = paravon_test::readFile(file);
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    // The container borrows the bytes of the vector, which therefore has to outlive both load
    // calls below.
    TResultContainer carried{ZAVO_ResultType_Internal_ByteArray,
                             ZAVO_Light_UV,
                             static_cast<uint32_t>(data.size()),
                             data.data(),
                             0,
                             nullptr,
                             0,
                             2};
    // An entry without bytes must be passed over without failing the load: two containers go in
    // and one comes out.
    TResultContainer empty{ZAVO_ResultType_Internal_ByteArray, ZAVO_Light_UV, 0, nullptr, 0, nullptr, 0, 0};
    TResultContainer inputs[] = {carried, empty};
    TResultContainerList input{2, inputs};

    void* out = nullptr;
    ASSERT_EQ(
        process(13101, "{\"imaging\":{\"filePath\":\"" + dir_.file("missing.bmp") + "\"}}", &input, &out), 0);
    Output loaded = read(out);
    // This has to be an assertion, because the lines below index element 0.
    ASSERT_EQ(loaded.containers.size(), 1u);
    EXPECT_EQ(loaded.widths[0], 6);
    EXPECT_EQ(loaded.containers[0].light, static_cast<uint32_t>(ZAVO_Light_UV));
    EXPECT_EQ(loaded.containers[0].page_idx, 2);

    // Without any JSON the input list alone is decoded.
    out = nullptr;
    // This overload takes the input list before the JSON, the other way round from the one used by
    // the fixture's helper.
    ASSERT_EQ(module_->process(13101, &input, nullptr, &out, nullptr), 0);
    EXPECT_EQ(read(out).widths, std::vector<int>{6});

    struct Missing {
        const char* name;
        const char* json;
        TResultContainerList* input;
        bool withOut;
    };
    // A missing output pointer is refused even with a usable input list. The other two cases have
    // an output slot but no source at all to load from.
    for (const Missing& m :
         {Missing{"no output", "{\"imaging\":{}}", &input, false},
          Missing{"no JSON and no input", "", nullptr, true},
          Missing{"JSON that is no object and no input", "{\"imaging\":[1]}", nullptr, true}}) {
        SCOPED_TRACE(m.name);
        void* slot = nullptr;
        EXPECT_EQ(process(13101, m.json, m.input, m.withOut ? &slot : nullptr),
                  imaging::QI_Result_BadParameter);
    }
}

TEST_F(ImagingModuleTest, SaveWritesTheFileOrTheFolder) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "Debian's Python with PIL is needed to read the written images";
    }
    // The containers built below only point at these images, so both owners must stay in scope
    // until the last save. Their different sizes tell the files apart.
    auto white = patternImage(8, 6, 24);
    auto uv = patternImage(4, 4, 24);
    TResultContainer containers[] = {rawContainer(white.get(), ZAVO_Light_White_Full),
                                     rawContainer(uv.get(), ZAVO_Light_UV)};
    TResultContainerList list{2, containers};

    // The file form takes the first container of the list: the result is 8 by 6, the white image,
    // and not the 4 by 4 one.
    EXPECT_EQ(
        process(13102, "{\"imaging\":{\"filePath\":\"" + dir_.file("first.bmp") + "\"}}", &list, nullptr), 0);
    EXPECT_EQ(pilDescribe(dir_.file("first.bmp")), "BMP RGB 8 6");

    // The folder form writes one file per container, named after its light and ending in the
    // requested format.
    std::string const folder = dir_.file("saved");
    EXPECT_EQ(
        process(13102, "{\"imaging\":{\"dirPath\":\"" + folder + "\",\"format\":\".png\"}}", &list, nullptr),
        0);
    EXPECT_EQ(pilDescribe(folder + "/WHITE.png"), "PNG RGB 8 6");
    EXPECT_EQ(pilDescribe(folder + "/UV.png"), "PNG RGB 4 4");

    // Without "quality" the folder is written at 80: the same bytes as a block encoded at 80.
    std::string const jpegs = dir_.file("jpegs");
    EXPECT_EQ(
        process(13102, "{\"imaging\":{\"dirPath\":\"" + jpegs + "\",\"format\":\".jpg\"}}", &list, nullptr),
        0);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    imaging::QI_SaveFileParameters at80{imaging::QI_Format_Jpeg, 80, nullptr, nullptr, &block, &length};
    ASSERT_EQ(imaging::WriteToBuffer(&at80, containers[0]), imaging::QI_Result_Ok);
    // The encoded bytes are copied out before the block is given back, since the comparison
    // happens after the release.
    std::string const expected(reinterpret_cast<char*>(block), length);
    imaging::FreeMemory(block);
    EXPECT_EQ(paravon_test::readFile(jpegs + "/WHITE.jpg"), expected);

    // An unwritable file falls through to the folder; nothing written still answers 0.
    std::string const fallback = dir_.file("fallback");
    // first.bmp is a regular file by now, so no file can be created beneath it. With no "format"
    // given, the folder's files end in .jpg.
    EXPECT_EQ(process(13102,
                      "{\"imaging\":{\"filePath\":\"" + dir_.file("first.bmp") +
                          "/inside.bmp\",\"dirPath\":\"" + fallback + "\",\"quality\":60}}",
                      &list, nullptr),
              0);
    EXPECT_EQ(pilDescribe(fallback + "/UV.jpg"), "JPEG RGB 4 4");
    EXPECT_EQ(process(13102, "{\"imaging\":{}}", &list, nullptr), 0);
    // A missing list is an error even with a valid folder, whereas a list with no target, as just
    // above, is not.
    EXPECT_EQ(process(13102, "{\"imaging\":{\"dirPath\":\"" + folder + "\"}}", nullptr, nullptr),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(process(13102, "not json", &list, nullptr), imaging::QI_Result_BadParameter);
}

}  // namespace

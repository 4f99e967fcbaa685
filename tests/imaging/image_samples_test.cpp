// Samples: page folders up to the first missing one, exposure folders, the grey copy of a white
// image, and the holder's deep copies that outlive the library's lists.
#include "imaging/image_samples.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/strings/unicode_utils.h"
#include "imaging/image_format.h"
#include "imaging/imaging_commands.h"
#include "imaging/loading_test_support.h"

namespace {

using imaging_test::Bytes;
using imaging_test::depthOf;
using imaging_test::rawImage;
using imaging_test::wide;

// Builds a sample folder on disk for each test and reduces what was loaded to a few comparable
// values.
class Samples : public ::testing::Test {
protected:
    // Takes paths such as "page1/exp1/IR_TOP.bmp" and creates the folders on the way; folders that
    // already exist are no error.
    void add(const std::string& relative, const Bytes& bytes) {
        std::filesystem::path const path = std::filesystem::path(sample_.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        paravon_test::writeFile(path.string(), bytes);
    }

    struct Entry {
        uint32_t light;
        int page;
        // Read from the container's XML_length, where the loader stores the number of the exposure
        // folder. It is 0 for images directly in a page folder.
        uint32_t exposure;
        int depth;
        // Compares every field, which the vector comparison in the tests relies on.
        bool operator==(const Entry&) const = default;
    };
    static std::vector<Entry> entries(const common::container::RclHolder& holder) {
        std::vector<Entry> found;
        for (TResultContainer* container : holder.getRcList()) {
            found.push_back(
                {container->light, container->page_idx, container->XML_length, depthOf(*container)});
        }
        return found;
    }

    paravon_test::TempDir sample_;
};

// Five files are written but three are expected, since the numbering of pages and of exposures
// each stops at its first gap.
TEST_F(Samples, PagesUpToTheFirstMissingOneWithTheirExposures) {
    add("WHITE.bmp", imaging_test::colourBmp());
    add("page1/WHITE.bmp", imaging_test::colourBmp());
    add("page1/exp1/IR_TOP.bmp", imaging_test::colourBmp());
    add("page1/exp3/UV.bmp", imaging_test::colourBmp());
    add("page3/UV.bmp", imaging_test::colourBmp());

    common::container::RclHolder holder;
    ASSERT_EQ(imaging::loadSample(wide(sample_.path()), holder, false, true), imaging::QI_Result_Ok);
    // The top level is page 0; exposure 3 follows a missing exposure 2 and page 3 a missing page 2.
    EXPECT_EQ(entries(holder), (std::vector<Entry>{{6, 0, 0, 24}, {6, 1, 0, 24}, {8, 1, 1, 8}}));

    common::container::RclHolder topOnly;
    // Only the last argument differs from the call above; with false the page folders are left out
    // and the top level alone is loaded.
    ASSERT_EQ(imaging::loadSample(wide(sample_.path()), topOnly, false, false), imaging::QI_Result_Ok);
    EXPECT_EQ(entries(topOnly), (std::vector<Entry>{{6, 0, 0, 24}}));

    // The holder owns deep copies: its images outlive a sweep of the library's blocks.
    imaging::CleanupCurrentThreadResources();
    TResultContainer* first = holder.getRcList().front();
    // Byte 2 is the red value of the first pixel, as the bytes run blue, green, red. It is read
    // after the sweep, so it must come from the holder's own copy.
    EXPECT_EQ(rawImage(*first)->bits[2], 200);
}

TEST_F(Samples, WithoutImagesTheFolderLoadAnswers) {
    add("notes.txt", Bytes{'x'});
    common::container::RclHolder holder;
    TResultContainer stale{};
    // Puts an entry into the holder first, to show that a failed load leaves the list empty and
    // not with its old content.
    holder.addNoCopy(stale);
    EXPECT_EQ(imaging::loadSample(wide(sample_.path()), holder, false, true), imaging::QI_Result_Failed);
    EXPECT_TRUE(holder.getRcList().empty());
}

// The grey copy is made only when it is asked for, a white image is there and no grey image was
// loaded. It is then added at the end of the list.
TEST_F(Samples, GreyCopyOfTheWhiteImage) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool addGrayFromWhite;
        // The expected lights in list order, which follows the file names: IR_TOP comes before
        // WHITE, so the row with both gives 8 and then 6.
        std::vector<uint32_t> lights;
    };
    Case const cases[] = {
        {"white only", {"WHITE.bmp"}, true, {6, 0x2000000}},
        {"not asked", {"WHITE.bmp"}, false, {6}},
        {"a grey image is there", {"IR_TOP.bmp", "WHITE.bmp"}, true, {8, 6}},
        {"no white image", {"UV.bmp"}, true, {0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_test::TempDir folder;
        for (const std::string& file : c.files) {
            paravon_test::writeFile(folder.file(file), imaging_test::colourBmp(2834));
        }
        TResultContainerList* list = nullptr;
        ASSERT_EQ(imaging::LoadSample(wide(folder.path()).c_str(), &list, c.addGrayFromWhite),
                  imaging::QI_Result_Ok);
        ASSERT_EQ(list->Count, c.lights.size());
        for (uint32_t i = 0; i < list->Count; ++i) {
            TResultContainer const& container = list->List[i];
            EXPECT_EQ(container.light, c.lights[i]);
            // The depth must agree with the light for loaded images and for the added copy alike:
            // 8 bits for a grey light, 24 for the others.
            EXPECT_EQ(depthOf(container),
                      imaging::IsGrayscaleLight(static_cast<eZAVO_Lights>(container.light)) ? 8 : 24);
        }
        // True only for the row in which a copy is made. For its first pixel the weighted sum
        // below is 59.8 + 11.74 + 1.14 = 72.68, so the tolerance accepts both 72 and 73.
        if (c.lights.back() == 0x2000000) {
            TResultContainer const& grey = list->List[list->Count - 1];
            EXPECT_EQ(grey.result_type, 1);
            EXPECT_EQ(grey.buf_length, 16u);
            EXPECT_EQ(grey.page_idx, 0);
            // The array now holds the copy as well and must be a block the registry knows, because
            // ReleaseContainerList gets the whole list at the end of the loop.
            EXPECT_TRUE(imaging_test::owned(list->List));
            tagBITMAPINFOHEADER const& header = rawImage(grey)->bmi->bmiHeader;
            // The white file was written with 2834, and the copy has to carry that resolution
            // over.
            EXPECT_EQ(header.biXPelsPerMeter, 2834);
            // The first pixel is blue 10, green 20, red 200: grey by the usual luma weights.
            EXPECT_NEAR(rawImage(grey)->bits[0], 0.299 * 200 + 0.587 * 20 + 0.114 * 10, 1.0);
        }
        imaging::ReleaseContainerList(list);
    }
    // A missing folder gives no list, so nothing has to be released here.
    TResultContainerList* list = nullptr;
    EXPECT_EQ(imaging::LoadSample(wide(sample_.file("missing")).c_str(), &list, true),
              imaging::QI_Result_Failed);
    EXPECT_EQ(list, nullptr);
}

}  // namespace

// Helpers shared by the tests of the imaging write side and the image helper: test images of any
// depth with a pattern, raw-image containers over them, a fixture that fails a test leaving array
// blocks behind (the registry's or anyone's), and PIL's view of an image file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "array_block_tracker.h"
#include "common/container/raw_image.h"
#include "common/container/result_container.h"
#include "common/strings/unicode_utils.h"
#include "imaging/imaging_commands.h"
#include "imaging_test_support.h"
#include "support/tools.h"

namespace imaging_test {

// A grey-palette image of the given depth (8, 24 or 32 bits), its pixels a pattern that varies
// along both sides and across the channels.
inline common::container::RawImagePtr patternImage(int width, int height, int bitCount) {
    common::container::RawImagePtr image = common::container::createRic(width, height, bitCount / 8);
    uint32_t const size = image->bmi->bmiHeader.biSizeImage;
    uint32_t const stride = size / static_cast<uint32_t>(height);
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t const y = i / stride;
        uint32_t const x = i % stride;
        image->bits[i] = static_cast<uint8_t>(x * 7 + y * 13);
    }
    return image;
}

inline TResultContainer rawContainer(TRawImageContainer* image, uint32_t light = ZAVO_Light_White_Full) {
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_RawImage;
    container.light = light;
    container.buf_length = sizeof(TRawImageContainer);
    container.buffer = image;
    return container;
}

// PIL's format, mode and size of an image file, as "FORMAT MODE WIDTH HEIGHT"; empty when PIL
// cannot read it.
inline std::string pilDescribe(const std::string& path) {
    paravon_test::CommandResult const run =
        paravon_test::runTool(std::string(kPython) +
                              " -c 'import sys\nfrom PIL import Image\nim = "
                              "Image.open(sys.argv[1])\nprint(im.format, im.mode, *im.size)' '" +
                              path + "' 2>/dev/null");
    std::string text = run.ok ? run.output : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Every test ends with no array block live that it made: nothing left in the block registry,
// nothing leaked by copies. The logger's writers, made once at the first logged command, are
// made before tracking starts.
class NoBlocksLeftTest : public ::testing::Test {
protected:
    NoBlocksLeftTest() {
        imaging::ExecuteCommand(imaging::QI_Command_FreeBuffer, nullptr);
        tracker_ = std::make_unique<ArrayBlockTracker>();
    }
    void TearDown() override { EXPECT_EQ(tracker_->live(), 0u) << "array blocks left behind"; }

    paravon_test::TempDir dir_;

private:
    std::unique_ptr<ArrayBlockTracker> tracker_;
};

}  // namespace imaging_test

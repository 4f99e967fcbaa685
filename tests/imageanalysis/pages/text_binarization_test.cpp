// Text binarisation and font queries over the real module bus: without a module both answer 1;
// with a test module registered for commands 14602 to 14604 (Otsu binarisation of the page it is
// given, a JSON value with "fontId" 7) they answer 0 and 7, and a module that hands back a list
// with a failure code still binarises while the font query reports 1.
#include "imageanalysis/pages/text_binarization.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <json/value.h>
#include <opencv2/imgproc.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/modularity/module_orchestrator.h"
#include "imageanalysis/pages/page_holder.h"

namespace {

using common::container::RclHolder;
using paravon_test::sameBytes;

// Serves the text commands: 14602 and 14603 answer a list with the Otsu binarisation of the page
// image it receives, 14604 a list with a JSON value carrying "fontId". The lists and what they
// point to stay the module's.
class TextModule : public moduleprocessgl::IProcessFunction {
public:
    // The inherited list names the commands this module serves; a command missing here would not
    // be announced as its own.
    TextModule() { commands = {ePC_Text_Binarize, ePC_Text_BinarizeSecond, ePC_Text_Font}; }

    // Notes the command and a copy of the page, then builds the answer in members, so the pointers
    // handed out live until the next call replaces them. The public switches decide what the list
    // holds and whether it is handed out at all.
    int process(int command, void* params, char*, void** out, char**) override {
        calls.push_back(command);
        auto* const holder = static_cast<RclHolder*>(params);
        const auto pages = holder->getRcList(ZAVO_ResultType_RawImage);
        // Cloned because the image belongs to the caller's holder. Anything but exactly one page
        // is noted as an empty matrix, which the comparisons in the tests then reject.
        received.push_back(pages.size() == 1 ? common::container::wrapByMat(*holder).clone() : cv::Mat());
        records_.clear();
        if (command == ePC_Text_Font) {
            if (withFont) {
                records_.push_back(record(ZAVO_ResultType_Internal_JsonValue, &font_));
            }
        } else if (withImage) {
            // This shares pixels with the noted page, which stays as sent because the threshold
            // writes to a different matrix.
            cv::Mat grey = received.back();
            cv::threshold(grey, binarised_, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
            // The assignment releases the previous answer's image, so a caller that kept a pointer
            // into it would read freed memory.
            image_ = common::container::copyMatToRic(binarised_);
            records_.push_back(record(ZAVO_ResultType_RawImage, image_.get()));
        } else {
            // Keeps the list non-empty while holding no image, which differs from handing out no
            // list.
            records_.push_back(record(9, nullptr));
        }
        // Taken after the last push_back, since a growing vector may move its records.
        list_ = {static_cast<uint32_t>(records_.size()), records_.data()};
        if (out != nullptr && answerList) {
            *out = &list_;
        }
        // Returned whether or not a list was handed out, so a test can combine a failure code with
        // a usable list.
        return answer;
    }

    std::vector<int> calls;
    std::vector<cv::Mat> received;
    int answer = 0;
    bool answerList = true;
    bool withImage = true;
    bool withFont = true;

private:
    // Leaves the payload with its owner: the record carries only the pointer, and the fields not
    // set here are zero.
    static TResultContainer record(int type, void* payload) {
        TResultContainer r{};
        r.result_type = type;
        r.buf_length = 8;
        r.buffer = payload;
        return r;
    }

    Json::Value font_{[] {
        Json::Value v(Json::objectValue);
        v["fontId"] = 7;
        return v;
    }()};
    cv::Mat binarised_;
    // Starts without an image but with its deleter, so the first real image can be assigned and
    // later freed.
    common::container::RawImagePtr image_{nullptr, &common::container::Delete};
    std::vector<TResultContainer> records_;
    TResultContainerList list_{};
};

// Registers the module on the process-wide bus for the test's lifetime.
class TextModuleOnBus : public ::testing::Test {
protected:
    // The bus gets a shared pointer to the same object that the test holds, which lets a test
    // change the switches and read the notes between requests.
    TextModuleOnBus() : module_(std::make_shared<TextModule>()) {
        EXPECT_TRUE(common::modularity::getOrchestrator().internalAddModule(module_, kId, "TextModule", {}));
    }
    // The bus outlives the test, so the module must be taken off again; otherwise the test that
    // expects no module could find this one, depending on the order of the run.
    ~TextModuleOnBus() override { common::modularity::getOrchestrator().dropModule(kId); }

    static constexpr unsigned long kId = 14602;
    std::shared_ptr<TextModule> module_;
};

cv::Mat textPage() {
    cv::Mat page(60, 90, CV_8UC1, cv::Scalar(200));
    cv::putText(page, "Ab", cv::Point(10, 45), cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(40), 3);
    page.rowRange(0, 20) -= 30;  // uneven light: a flip would show
    return page;
}

// Uses the same call as the module, so results can be compared byte for byte. Otsu's method picks
// the threshold itself, and the 0 passed in has no effect.
cv::Mat otsu(cv::Mat const& page) {
    cv::Mat out;
    cv::threshold(page, out, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return out;
}

// The two requests treat their output differently on failure: the 3 x 3 matrix keeps its size and
// its 5, while the font number is reset from 9 to 0.
TEST(TextRequests, WithoutAModuleBothAnswerOne) {
    const cv::Mat page = textPage();
    cv::Mat dst(3, 3, CV_8UC1, cv::Scalar(5));
    EXPECT_EQ(imagemanipulation::nn::binarizeImageWithText(page, dst, false, false), 1);
    EXPECT_EQ(imagemanipulation::nn::binarizeImageWithText(page, dst, true, true), 1);
    EXPECT_EQ(dst.size(), cv::Size(3, 3));
    EXPECT_EQ(dst.at<uchar>(1, 1), 5);
    cv::Mat image = page.clone();
    int font = 9;
    EXPECT_EQ(imagemanipulation::nn::getTextFont(image, font), 1);
    EXPECT_EQ(font, 0);
}

// With the flip flag the module must see the page upside down, yet the caller gets it upright.
// Both paths can expect otsu(page), because Otsu's threshold depends on how often each value
// occurs and not on where.
TEST_F(TextModuleOnBus, BinarisationTable) {
    const cv::Mat page = textPage();
    cv::Mat flipped;
    cv::flip(page, flipped, 0);
    struct Case {
        char const* name;
        bool flip;
        bool second;
        int command;
        cv::Mat sent;
    };
    const Case cases[] = {
        {"plain", false, false, 14602, page},
        {"second flag", false, true, 14603, page},
        {"upside down and back", true, false, 14602, flipped},
        {"both", true, true, 14603, flipped},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The module serves all cases of the table, so its notes are emptied for each.
        module_->calls.clear();
        module_->received.clear();
        cv::Mat dst;
        EXPECT_EQ(imagemanipulation::nn::binarizeImageWithText(page, dst, c.flip, c.second), 0);
        // Asserted so that received[0] exists in the next check.
        ASSERT_EQ(module_->calls, (std::vector<int>{c.command}));
        EXPECT_TRUE(sameBytes(module_->received[0], c.sent));
        EXPECT_TRUE(sameBytes(dst, otsu(page)));
    }
}

// The answer is copied out: it stays valid when the module replaces or frees its own image.
TEST_F(TextModuleOnBus, TheAnswerDoesNotShareTheModulesMemory) {
    const cv::Mat page = textPage();
    cv::Mat dst;
    ASSERT_EQ(imagemanipulation::nn::binarizeImageWithText(page, dst, false, false), 0);
    const cv::Mat kept = dst.clone();
    cv::Mat other;
    // A flat page of the same size makes the module replace its binarised pixels and its image, so
    // a dst still pointing at either would no longer match the copy.
    ASSERT_EQ(imagemanipulation::nn::binarizeImageWithText(cv::Mat(60, 90, CV_8UC1, cv::Scalar(3)), other,
                                                           false, false),
              0);
    EXPECT_TRUE(sameBytes(dst, kept));
}

TEST_F(TextModuleOnBus, FontSeven) {
    cv::Mat image = textPage();
    int font = -1;
    EXPECT_EQ(imagemanipulation::nn::getTextFont(image, font), 0);
    EXPECT_EQ(font, 7);
    EXPECT_EQ(module_->calls, (std::vector<int>{14604}));
    EXPECT_TRUE(sameBytes(module_->received[0], image));
}

// The two queries judge an answer differently. With code 2 and a full list, binarisation still
// succeeds but the font query gives 1. Without a list both give 1. With a list that lacks the
// wanted record both give 0, leaving an empty image and font 0.
TEST_F(TextModuleOnBus, ModuleAnswersTable) {
    struct Case {
        char const* name;
        int answer;
        bool list;
        bool image;
        bool font;
        int binarised;
        bool emptyImage;
        int fontResult;
        int fontValue;
    };
    const Case cases[] = {
        {"a failure code with a list binarises, the font query fails", 2, true, true, true, 0, false, 1, 0},
        {"no list at all", 0, false, true, true, 1, false, 1, 0},
        {"a list without an image or a JSON value", 0, true, false, false, 0, true, 0, 0},
    };
    const cv::Mat page = textPage();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        module_->answer = c.answer;
        module_->answerList = c.list;
        module_->withImage = c.image;
        module_->withFont = c.font;
        // The 4 tells a dst left alone, as with no list, from one that was emptied.
        cv::Mat dst(2, 2, CV_8UC1, cv::Scalar(4));
        EXPECT_EQ(imagemanipulation::nn::binarizeImageWithText(page, dst, false, false), c.binarised);
        if (c.binarised != 0) {
            EXPECT_EQ(dst.at<uchar>(1, 1), 4);
        } else if (c.emptyImage) {
            EXPECT_TRUE(dst.empty());
        } else {
            EXPECT_TRUE(sameBytes(dst, otsu(page)));
        }
        cv::Mat image = page.clone();
        // Starts at 3 so that the expected 0 has to come from the call, in failure and success
        // alike.
        int font = 3;
        EXPECT_EQ(imagemanipulation::nn::getTextFont(image, font), c.fontResult);
        EXPECT_EQ(font, c.fontValue);
    }
}

}  // namespace

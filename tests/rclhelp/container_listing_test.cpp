// The diagnostic listing of a holder's containers, read back through a recording log writer: the
// header, the order by page and type, and the details of images, candidates, positions, format and
// device records.
#include "rclhelp/container_listing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/container/bitmap_info.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_device.h"
#include "common/container/records_position.h"
#include "common/log/log_test_support.h"
#include "common/log/logger.h"
#include "common/log/provider.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;
using paravon_test::resultRecord;

// The scope name under which the listing logs when it is given no logger; lines() filters on it.
constexpr char kTag[] = "rclhelp::printAllContainersType";

// Attaches a recording writer to the process-wide logger for each test and detaches it afterwards.
class ContainerListing : public ::testing::Test {
protected:
    void SetUp() override {
        // The level is set to Debug on the writer as well as on the logger, so that neither holds
        // back the listing's lines.
        writer_->lvl(common::log::level::Debug);
        logger_->enable(true);
        logger_->lvl(common::log::level::Debug);
        logger_->addWriter(writer_);
    }
    // The logger is shared by the whole process, so it is left switched off, at Info and without
    // this writer for the tests that follow.
    void TearDown() override {
        logger_->removeWriter(writer_);
        logger_->lvl(common::log::level::Info);
        logger_->enable(false);
    }

    // The lines of the listing's own scope logger, without their elapsed time.
    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        for (auto const& line : writer_->lines) {
            if (line.tag == kTag) {
                // The cut is at the last " (", where the elapsed time starts. Resolutions such as
                // "11811(299 dpi)" have no space before the bracket and stay whole. Text without
                // the suffix is kept unchanged, because rfind then returns npos.
                texts.push_back(line.text.substr(0, line.text.rfind(" (")));
            }
        }
        return texts;
    }

    std::shared_ptr<common::log::logger> logger_ = common::log::logger::instance();
    std::shared_ptr<paravon_test::RecordingWriter> writer_ =
        std::make_shared<paravon_test::RecordingWriter>();
};

// Type 95 records carry a number in the buffer pointer itself, so the value made here must not be
// dereferenced.
void* word(intptr_t value) {
    return reinterpret_cast<void*>(value);
}

TEST_F(ContainerListing, EmptyHolder) {
    rclhelp::debug::printAllContainersType(RclHolder());
    EXPECT_EQ(lines(), (std::vector<std::string>{"begin", "rcl contain 0 containers:", "end"}));
}

TEST_F(ContainerListing, OrderAndDetails) {
    common::container::RawImagePtr image = common::container::createRic(1200, 800, 1);
    // 11811 pixels per metre times 0.0254 is 299.9994, listed as 299 because the fraction is
    // dropped. The 3000 used below gives 76.2, listed as 76.
    image->bmi->bmiHeader.biXPelsPerMeter = 11811;
    // It has no bitmap header, so its resolution and sizes are listed as 0.
    TRawImageContainer headerless{};
    // Bytes that begin like a JPEG file, not an image structure. The record that holds them is
    // listed with zero sizes.
    unsigned char fileBytes[32] = {0xFF, 0xD8};
    char name[] = "Passport";
    TOneCandidate candidate{};
    candidate.ID = 42;
    candidate.DocumentName = name;
    // Without a name the line ends after the id, here a negative one.
    TOneCandidate unnamed{};
    unnamed.ID = -3;
    TBoundsResult bounds{};
    bounds.Width = 1000;
    bounds.Height = 631;
    bounds.docFormat = 0;
    bounds.Dpi = 11811;
    bounds.PpmOriginal = 3000;
    TDeviceType device{};
    device.devType = 3;
    // Larger than the greatest signed 32-bit value, so a signed print would show a negative
    // number.
    device.devId = 4000000000u;

    std::vector<TResultContainer> records;
    // The records are added out of order on purpose: the listing sorts by page, then by type.
    records.push_back(resultRecord(9, &candidate, 1, 2));
    records.push_back(resultRecord(95, word(2), 255));
    // Page -1 is compared and printed as unsigned 4294967295, which puts it last, even after page
    // 255.
    records.push_back(resultRecord(3, nullptr, -1));
    // A value of 0 drops the docFormat part from the line, whereas a docFormat of 0 in a position
    // record is still printed.
    records.push_back(resultRecord(95, word(0), 0));
    records.push_back(resultRecord(85, &bounds, 0));
    records.push_back(resultRecord(16, &headerless, 0));
    records.back().light = 128;
    // The exposure is kept in the XML length, so this is listed as "exp: 5".
    records.back().XML_length = 5;
    records.push_back(resultRecord(82, &device, 0));
    records.push_back(resultRecord(1, image.get(), 0));
    records.back().light = 6;
    records.back().buf_length = 8;
    records.push_back(resultRecord(1, fileBytes, 1));
    records.back().light = 6;
    records.back().buf_length = sizeof(fileBytes);
    records.push_back(resultRecord(9, &unnamed, 2));
    // Without a buffer the line stops after the type's name.
    records.push_back(resultRecord(85, nullptr, 2, 1));
    records.push_back(resultRecord(5000, nullptr, 3));
    RclHolder holder;
    holder.addNoCopy(records);

    rclhelp::debug::printAllContainersType(holder);
    // The leading number is the place in the sorted listing: the candidate added first comes out
    // as number 6.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "begin",
                  "rcl contain 12 containers:",
                  "0, page: 0, list: 0, type: 1, RawImage, light: White_Full, ppm: 11811(299 dpi), W: 1200, "
                  "H: 800",
                  "1, page: 0, list: 0, type: 16, RawUncroppedImage, light: UV, PPM: 0, W: 0, H: 0, exp: 5",
                  "2, page: 0, list: 0, type: 82, Internal_DeviceType, deviceType: 3, deviceId: 4000000000",
                  "3, page: 0, list: 0, type: 85, DocumentPosition, W: 1000, H: 631, format: 0, "
                  "PPM: 11811(299 dpi), PPM original: 3000(76 dpi)",
                  "4, page: 0, list: 0, type: 95, Internal_DocFormat",
                  "5, page: 1, list: 0, type: 1, RawImage, light: White_Full, PPM: 0, W: 0, H: 0",
                  "6, page: 1, list: 2, type: 9, ChosenDocumentTypeCandidate, docId: 42, name: Passport",
                  "7, page: 2, list: 0, type: 9, ChosenDocumentTypeCandidate, docId: -3",
                  "8, page: 2, list: 1, type: 85, DocumentPosition",
                  "9, page: 3, list: 0, type: 5000, <Unknown ResultType> = 0x00001388",
                  "10, page: 255, list: 0, type: 95, Internal_DocFormat, docFormat: 2",
                  "11, page: 4294967295, list: 0, type: 3, MRZ_OCR_Extended",
                  "end",
              }));
}

TEST_F(ContainerListing, GivenLoggerAndNothingWhileOff) {
    std::vector<TResultContainer> records = {resultRecord(95, word(5), 0)};
    RclHolder holder;
    holder.addNoCopy(records);
    {
        // The provider writes its "end" line when it goes out of scope, so the block must close
        // before the lines are read.
        common::log::provider log("own scope");
        rclhelp::debug::printAllContainersType(log, holder);
    }
    std::vector<std::string> texts;
    for (auto const& line : writer_->lines) {
        // Lines of every tag are kept here, so a second scope opened by the listing under its own
        // name would show up as extra lines.
        texts.push_back(line.tag + ": " + line.text.substr(0, line.text.rfind(" (")));
    }
    EXPECT_EQ(texts,
              (std::vector<std::string>{"own scope: begin", "own scope: rcl contain 1 containers:",
                                        "own scope: 0, page: 0, list: 0, type: 95, Internal_DocFormat, "
                                        "docFormat: 5",
                                        "own scope: end"}));

    // Lines from the first part must go, or the check for an empty record would see them.
    writer_->lines.clear();
    logger_->enable(false);
    rclhelp::debug::printAllContainersType(holder);
    EXPECT_TRUE(writer_->lines.empty());
}

}  // namespace

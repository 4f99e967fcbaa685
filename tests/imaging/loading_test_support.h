// Helpers of the loading tests: small BMP files of the depths the load conversion cares about,
// a capture of the shared logger's lines, and checks that a released result left nothing in the
// block registry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/container/result_container.h"
#include "common/log/log_test_support.h"
#include "common/log/logger.h"
#include "imaging/imaging_test_support.h"
#include "imaging/jpeg_test_support.h"
#include "imaging/thread_resources.h"

namespace imaging_test {

// 2 x 2 pictures: 1 bit with a black-and-white palette, 8 bits with a two-colour palette, and
// 24 bits.
inline Bytes oneBitBmp() {
    BmpSpec spec;
    spec.bitCount = 1;
    spec.palette = {0x000000, 0xFFFFFF};
    spec.pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0};
    return buildBmp(spec);
}

inline Bytes colourPaletteBmp() {
    BmpSpec spec;
    spec.bitCount = 8;
    spec.clrUsed = 2;
    spec.palette = {0x0000FF, 0x00FF00};
    spec.pixels = {0, 1, 0, 0, 1, 0, 0, 0};
    return buildBmp(spec);
}

inline Bytes colourBmp(int32_t pelsPerMeter = 0) {
    BmpSpec spec;
    spec.xPelsPerMeter = pelsPerMeter;
    spec.yPelsPerMeter = pelsPerMeter;
    spec.pixels = {10, 20, 200, 30, 160, 40, 0, 0, 250, 5, 90, 60, 70, 80, 0, 0};
    return buildBmp(spec);
}

inline TRawImageContainer* rawImage(const TResultContainer& container) {
    return static_cast<TRawImageContainer*>(container.buffer);
}

inline int depthOf(const TResultContainer& container) {
    return rawImage(container)->bmi->bmiHeader.biBitCount;
}

inline bool owned(const void* block) {
    return imaging::detail::resourceHolder().PointerAlreadyOwned(
        static_cast<unsigned char*>(const_cast<void*>(block)));
}

// The blocks of a container the library handed out: the record, and its raw image's record,
// header and pixels or its file bytes.
inline std::vector<const void*> blocksOf(const TResultContainer& container) {
    std::vector<const void*> blocks;
    if (container.result_type == 1 && container.buffer != nullptr) {
        TRawImageContainer* image = rawImage(container);
        blocks = {image, image->bmi, image->bits};
    } else if (container.buffer != nullptr) {
        blocks = {container.buffer};
    }
    return blocks;
}

// The shared logger switched on at Debug with a recording writer, for one scope.
class LogCapture {
public:
    LogCapture() {
        writer_->lvl(common::log::level::Debug);
        logger_->lvl(common::log::level::Debug);
        logger_->addWriter(writer_);
        wasEnabled_ = logger_->isEnabled();
        switchTo(true);
    }
    ~LogCapture() {
        switchTo(wasEnabled_);
        logger_->removeWriter(writer_);
        logger_->lvl(common::log::level::Info);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts of the lines with the tag at the level, in order.
    std::vector<std::string> lines(const std::string& tag, common::log::level lvl) const {
        std::vector<std::string> texts;
        for (const auto& line : writer_->lines) {
            if (line.tag == tag && line.level == lvl) {
                texts.push_back(line.text);
            }
        }
        return texts;
    }

private:
    void switchTo(bool on) {
        if (logger_->isEnableLocked()) {
            logger_->enableLocked(on);
        } else {
            logger_->enable(on);
        }
    }

    std::shared_ptr<common::log::logger> logger_ = common::log::logger::instance();
    std::shared_ptr<paravon_test::RecordingWriter> writer_ =
        std::make_shared<paravon_test::RecordingWriter>();
    bool wasEnabled_ = false;
};

}  // namespace imaging_test

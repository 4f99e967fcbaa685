// The two module-bus requests of the text preparation. The input is a copy owned by a holder for
// the duration of the call; the module's list is only borrowed, and the answer image is copied
// out before the holder goes, so nothing of the module's memory outlives the call.
#include "imageanalysis/pages/text_binarization.h"

#include <json/value.h>
#include <opencv2/core.hpp>

#include "common/container/rcl_holder.h"
#include "common/modularity/module_gateway.h"
#include "rclhelp/document/derived_images.h"
#include "rclhelp/payload_access.h"

namespace imagemanipulation::nn {

namespace {

int call(int command, common::container::RclHolder& holder, TResultContainerList*& answer) {
    answer = nullptr;
    return moduleprocessgl::process(command, static_cast<void*>(&holder), nullptr,
                                    reinterpret_cast<void**>(&answer), nullptr);
}

}  // namespace

int binarizeImageWithText(cv::Mat const& src, cv::Mat& dst, bool flip, bool second) {
    cv::Mat work;
    if (flip) {
        cv::flip(src, work, 0);
    } else {
        work = src;
    }
    common::container::RclHolder holder;
    rclhelp::image::add(holder, work);
    TResultContainerList* answer = nullptr;
    call(ePC_Text_Binarize | (second ? 1 : 0), holder, answer);
    holder.clear();
    if (answer == nullptr) {
        return 1;
    }
    holder.addNoCopy(*answer);
    cv::Mat image;
    rclhelp::image::getByRef(holder, image);
    if (image.empty()) {
        dst = cv::Mat();
    } else if (flip) {
        cv::Mat turned;
        cv::flip(image, turned, 0);
        dst = turned;
    } else {
        dst = image.clone();
    }
    return 0;
}

int getTextFont(cv::Mat& image, int& font) {
    font = 0;
    common::container::RclHolder holder;
    rclhelp::image::add(holder, image);
    TResultContainerList* answer = nullptr;
    if (call(ePC_Text_Font, holder, answer) != 0 || answer == nullptr) {
        return 1;
    }
    holder.clear();
    holder.addNoCopy(*answer);
    Json::Value const* const value = rclhelp::getJsonValue(static_cast<TResultContainerList const&>(holder));
    if (value != nullptr && value->isObject()) {
        Json::Value const& id = (*value)["fontId"];
        font = id.isInt() ? id.asInt() : 0;
    }
    return 0;
}

}  // namespace imagemanipulation::nn

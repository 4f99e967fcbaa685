// Making personal data on page images unreadable before the images are passed on: rules read
// from JSON pick the pages whose document matches and the regions to treat (chosen text and
// graphic fields, the machine-readable zone, fixed areas of a document format); every page image
// of such a page has those regions blurred, or blacked out where they are too thin to blur.
// Only the pixels of the page images (result type 1) change.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>
#include <rapidjson/document.h>

#include "common/container/depersonalize_rules.h"
#include "common/container/geometry.h"
#include "common/container/result_container.h"

namespace common::container {

class RclHolder;

// Reads rules from the text and, when there is at least one, applies them to the holder's page
// images. Always 0.
int dePersonalize(RclHolder& holder, const std::string& rules);

class DePersonalizer {
public:
    explicit DePersonalizer(const std::string& rules);
    explicit DePersonalizer(const Json::Value& rules);

    // Rules are found in the member "dePersonalize", else "toHide", else in the same members of
    // "processParam"; the first member found must be an array. True when a rules array was read.
    bool Initialize(const std::string& rules);
    bool Initialize(const Json::Value& rules);
    bool Initialize(const rapidjson::Value& rules);

    bool IsActive() const;
    // Applies every rule to every page of the holder.
    void Process(RclHolder& holder) const;

    static std::vector<int> GetPageIndexes(const RclHolder& holder);
    // Whether the rule applies to the page: its country, document code and document id match
    // those the page's results give (an empty or 0 rule value matches anything).
    static bool IsThisDoc(const RclHolder& holder, const _FieldToHide& rule, int page);
    static bool IsTextFieldInList(unsigned type, _FieldToHide& rule);
    static bool IsGraphicFieldInList(unsigned type, _FieldToHide& rule);
    // Treats the region on every page image of the page. The rectangle is in pixels from the top of
    // the displayed image, or with `metric` in millimetres from its bottom-left corner, y upward;
    // `mirror` counts the region's rows from the bottom instead.
    static void DrawRectangle(RclHolder& holder, unsigned page, const tagRECT& rect, bool metric,
                              bool mirror);
    static void DrawRectangle(TRawImageContainer& image, const tagRECT& rect, bool metric, bool mirror);
    // value * (pixelsPerMetre / 1000), in single precision, truncated toward zero.
    static void MetricToPixels(int& value, int pixelsPerMetre);

    const std::vector<_FieldToHide>& rules() const { return rules_; }

private:
    std::vector<_FieldToHide> rules_;
};

}  // namespace common::container

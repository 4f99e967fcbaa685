// Moving and renumbering the pages of result records.
#include "rclhelp/page/page_order.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "common/container/lights.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_position.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "rclhelp/payload_access.h"

namespace rclhelp::page {
namespace {

constexpr int kRawImage = 1;
constexpr int kGraphics = 6;
constexpr int kCandidate = 9;
constexpr int kPdfText = 46;
constexpr int kDocumentPosition = 85;
constexpr int kFaceDetection = 97;
constexpr int kDocumentInfo = 98;
constexpr int kPortraitField = 201;
constexpr uint8_t kPositionHoldsMrz = 2;

// Applies `rename` to every processed page of a document-info record's children; -1 (not
// processed) is never renamed.
template <class Rename>
void renameChildren(TResultContainer& record, Rename rename) {
    if (record.result_type != kDocumentInfo || record.buffer == nullptr) {
        return;
    }
    auto* info = static_cast<TDocumentInfo*>(record.buffer);
    if (info->ChildDocumentsList == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info->ChildCount; ++i) {
        auto const processed = static_cast<int32_t>(info->ChildDocumentsList[i].Processed);
        if (processed != -1) {
            info->ChildDocumentsList[i].Processed = static_cast<uint32_t>(rename(processed));
        }
    }
}

int exchanged(int page, int a, int b) {
    if (page == a) {
        return b;
    }
    if (page == b) {
        return a;
    }
    return page;
}

int firstPage(common::container::RclHolder const& holder) {
    std::vector<int> const pages = getPages(static_cast<TResultContainerList const&>(holder));
    return pages.empty() ? 0 : pages.front();
}

}  // namespace

int getMainPageIndexWithPortrait(common::container::RclHolder const& holder) {
    for (TResultContainer* const record : holder.getRcList(kGraphics)) {
        auto const* graphics = static_cast<TDocGraphicsInfo const*>(record->buffer);
        if (graphics == nullptr || graphics->pArrayFields == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < graphics->nFields; ++i) {
            if (graphics->pArrayFields[i].FieldType == kPortraitField) {
                return record->page_idx;
            }
        }
    }
    return -1;
}

void updateMrzContainerPageByBoundsResult(common::container::RclHolder& holder) {
    for (int const page : getPages(static_cast<TResultContainerList const&>(holder))) {
        std::vector<TResultContainer*> const positions = holder.getRcList(kDocumentPosition, page);
        if (positions.empty() || positions.front()->buffer == nullptr) {
            continue;
        }
        auto const* bounds = static_cast<TBoundsResult const*>(positions.front()->buffer);
        if ((bounds->ResultStatus & kPositionHoldsMrz) == 0) {
            continue;
        }
        if (page == -1) {
            return;
        }
        setPageIndex(holder.getRcList(common::container::mrzContainerTypes()), page);
        return;
    }
}

void updatePDFTextContainerPageByBoundsResult(common::container::RclHolder& holder) {
    for (int const page : getPages(static_cast<TResultContainerList const&>(holder))) {
        std::vector<TResultContainer*> const positions = holder.getRcList(kDocumentPosition, page);
        if (positions.empty() || positions.front()->buffer == nullptr) {
            continue;
        }
        setPageIndex(holder.getRcList(kPdfText), page);
        return;
    }
}

void updateFaceContainerPageByDocType(common::container::RclHolder& holder) {
    std::vector<TResultContainer*> const candidates = holder.getRcList(kCandidate);
    if (candidates.empty()) {
        return;
    }
    setPageIndex(holder.getRcList(kFaceDetection), candidates.front()->page_idx);
}

void updatePageIndexByDocId(common::container::RclHolder& holder) {
    RclHolders const pages = splitByPage(holder);
    for (auto const& pageHolder : pages) {
        int const id = getDocId(*pageHolder);
        if (id == 0) {
            continue;
        }
        int const page = firstPage(*pageHolder);
        // Live records: those renamed to `id` are met again when a later page is `id` itself.
        for (TResultContainer* const record : holder.getRcListByPage(page)) {
            record->page_idx = id;
            renameChildren(*record, [page, id](int processed) { return exchanged(processed, page, id); });
        }
    }
}

void updatePageIndexFrom0Step1(common::container::RclHolder& holder) {
    std::vector<int> pages = getPages(static_cast<TResultContainerList const&>(holder));
    auto const firstNonNegative = std::find_if(pages.begin(), pages.end(), [](int p) { return p >= 0; });
    if (firstNonNegative != pages.end()) {
        std::rotate(pages.begin(), firstNonNegative, pages.end());
    }
    std::stable_partition(pages.begin(), pages.end(),
                          [&holder](int page) { return !holder.getRcList(kRawImage, page).empty(); });
    std::map<int, int> position;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        position.emplace(pages[i], static_cast<int>(i));
    }
    for (TResultContainer* const record : holder.getRcList()) {
        auto const found = position.find(record->page_idx);
        if (found != position.end()) {
            record->page_idx = found->second;
        }
    }
}

void setPageIndex(std::vector<TResultContainer*> const& records, int page) {
    for (TResultContainer* const record : records) {
        if (record != nullptr) {
            record->page_idx = page;
        }
    }
}

void swapPageIndex(TResultContainer& record, int a, int b) {
    record.page_idx = exchanged(record.page_idx, a, b);
    renameChildren(record, [a, b](int processed) { return exchanged(processed, a, b); });
}

void swapPageIndex(std::vector<TResultContainer*> const& records, int a, int b) {
    for (TResultContainer* const record : records) {
        if (record != nullptr) {
            swapPageIndex(*record, a, b);
        }
    }
}

void updatePageIndex(std::vector<TResultContainer*> const& records, int from, int to) {
    for (TResultContainer* const record : records) {
        if (record == nullptr || record->page_idx != from) {
            continue;
        }
        record->page_idx = to;
        renameChildren(*record, [from, to](int processed) { return exchanged(processed, from, to); });
    }
}

}  // namespace rclhelp::page

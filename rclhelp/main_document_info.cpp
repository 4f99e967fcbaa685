// Main-document information over result holders. The record keeps child IDs and pages in
// unsigned words; "not found" is the word of -1.
#include "rclhelp/main_document_info.h"

#include <cstdint>

#include "common/container/container_copy.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "rclhelp/container_list.h"

namespace rclhelp::docinfo {

namespace {

// Keeps a list of child document IDs in a record and notes for each the page on which it was
// recognised. The record is first added with its children marked as not found; an update then
// looks up each ID among the chosen candidates of a results holder and writes the page or -1. The
// list of unrecognised documents is read back from those marks, so it is only as current as the
// last update.
constexpr int kMainDocumentType = ZAVO_ResultType_Internal_MainDocumentInfo;
constexpr int kNotFound = -1;

// The pointer leads into the holder's own payload, even for a const holder, so writing through it
// changes the stored record.
TDocumentInfo* firstInfo(common::container::RclHolder const& holder) {
    TResultContainer const* const rc =
        findFirstContainer(static_cast<TResultContainerList const&>(holder), kMainDocumentType);
    return rc == nullptr ? nullptr : static_cast<TDocumentInfo*>(rc->buffer);
}

}  // namespace

int documentWasProcessed(common::container::RclHolder& results, int documentId) {
    for (TResultContainer const* const rc : findContainer(static_cast<TResultContainerList const&>(results),
                                                          ZAVO_ResultType_ChosenDocumentTypeCandidate)) {
        auto const* const candidate = static_cast<TOneCandidate const*>(rc->buffer);
        // Records without a payload are passed over. When several candidates carry the ID, the
        // first in holder order decides the page.
        if (candidate != nullptr && candidate->ID == documentId) {
            return rc->page_idx;
        }
    }
    return kNotFound;
}

void addMainDocumentInfo(std::vector<int> const& ids, common::container::RclHolder& holder) {
    if (ids.empty()) {
        return;
    }
    std::vector<TChildDocInfo> children;
    children.reserve(ids.size());
    for (const int id : ids) {
        // As an unsigned word, -1 is stored as 4294967295. Readers must cast it back to a signed
        // value before comparing.
        children.push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(kNotFound)});
    }
    TDocumentInfo info{0, static_cast<uint32_t>(children.size()), children.data()};
    TResultContainer container{};
    container.result_type = kMainDocumentType;
    container.buf_length = 8;
    container.buffer = &info;
    TResultContainer copy{};
    // The info and its children are local, so the holder is given a duplicate that it can own and
    // release after they are gone.
    common::container::Duplicate(&container, 0, copy);
    holder.addWithOwnership(copy);
}

void updateMainDocumentInfo(common::container::RclHolder& holder, common::container::RclHolder& results) {
    TDocumentInfo* const info = firstInfo(holder);
    if (info == nullptr || info->ChildCount == 0 || info->ChildDocumentsList == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < info->ChildCount; ++i) {
        TChildDocInfo& child = info->ChildDocumentsList[i];
        // The mark is overwritten each time, also with -1. A child found on page 2 earlier becomes
        // not found if these results no longer carry its ID.
        child.Processed =
            static_cast<uint32_t>(documentWasProcessed(results, static_cast<int32_t>(child.ID)));
    }
}

void addMainDocumentInfo(common::container::RclHolder& holder, common::container::RclHolder& results,
                         std::vector<int> const& ids) {
    // The record has to be added before the update, which fills in children but never creates
    // them. With no IDs nothing is added, and the update still runs on a record the holder already
    // has.
    addMainDocumentInfo(ids, holder);
    updateMainDocumentInfo(holder, results);
}

std::vector<int> getUnrecognizedDocId(common::container::RclHolder const& holder) {
    std::vector<int> ids;
    TDocumentInfo const* const info = firstInfo(holder);
    if (info == nullptr || info->ChildDocumentsList == nullptr) {
        return ids;
    }
    for (uint32_t i = 0; i < info->ChildCount; ++i) {
        TChildDocInfo const& child = info->ChildDocumentsList[i];
        // Page 0 is a valid find, so the test is against -1 and not against zero.
        if (static_cast<int32_t>(child.Processed) == kNotFound) {
            ids.push_back(static_cast<int32_t>(child.ID));
        }
    }
    return ids;
}

}  // namespace rclhelp::docinfo

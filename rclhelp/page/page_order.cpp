// Moving and renumbering the pages of result records.
#include "rclhelp/page/page_order.h"

#include <json/value.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>

#include "common/container/lights.h"
#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_position.h"
#include "common/container/records_mrz.h"
#include "common/document/mrz_kind.h"
#include "common/strings/string_utils.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/docdesc/document_description.h"
#include "rclhelp/container_list.h"
#include "rclhelp/payload_access.h"

namespace rclhelp::page {
namespace {

using common::container::RclHolder;

// Changes the page numbers of result records in place. The main sort looks for a main page by
// document description, then by candidate name, then by faces and MRZ; it orders the remaining
// pages by document ID, numbers them from 0 and rewrites the records in a last pass. Smaller
// functions move MRZ, PDF text or face records to the page that a position or candidate record
// lies on. Others swap, rename or compact page numbers. Document-info records also hold page
// numbers inside their payload, which the swapping and renaming functions change through
// renameChildren.
constexpr int kRawImage = 1;
constexpr int kGraphics = 6;
constexpr int kCandidate = 9;
constexpr int kPdfText = 46;
constexpr int kDocumentPosition = 85;
constexpr int kFaceDetection = 97;
constexpr int kDocumentInfo = 98;
constexpr int kPortraitField = 201;
constexpr int kMrzDetector = 87;
// A bit mask for the status of a position record, not a value to compare for equality.
constexpr uint8_t kPositionHoldsMrz = 2;
// These two keys lie at the top of the int range, so an ascending sort puts pages without a
// document ID behind those with ordinary IDs, and pages with an image before pages without one.
constexpr int kNoIdWithImage = INT_MAX - 1;
constexpr int kNoIdNoImage = INT_MAX;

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
        // The page is stored in an unsigned word; read as signed, the mark for "not processed"
        // compares equal to -1.
        auto const processed = static_cast<int32_t>(info->ChildDocumentsList[i].Processed);
        if (processed != -1) {
            info->ChildDocumentsList[i].Processed = static_cast<uint32_t>(rename(processed));
        }
    }
}

// Maps both pages in one step, so neither overwrites the other. With a = 0 and b = 3, page 0
// becomes 3, page 3 becomes 0 and page 1 stays 1. Applying it twice restores the start.
int exchanged(int page, int a, int b) {
    if (page == a) {
        return b;
    }
    if (page == b) {
        return a;
    }
    return page;
}

// Meant for holders with the records of a single page, where the first page is the only one. An
// empty holder gives 0, which cannot be told from a real page 0.
int firstPage(common::container::RclHolder const& holder) {
    std::vector<int> const pages = getPages(static_cast<TResultContainerList const&>(holder));
    return pages.empty() ? 0 : pages.front();
}

// A page to renumber: where it was, where it goes (0, -1 or the MRZ's usual page until the final
// renumbering), and the key the other pages are ordered by.
struct PageEntry {
    int oldPage;
    int newPage;
    // A main page is entered with key 0 but is left out of the sort, so this key orders only the
    // other pages.
    int key;
};

bool contains(std::vector<int> const& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A: the one page whose description says it is the main document; none when two say so.
void mainPageFromDescriptions(RclHolders const& pages, std::vector<PageEntry>& entries) {
    // A single page needs no comparison of descriptions; the entries stay empty and the next rule
    // gets its turn.
    if (pages.size() < 2) {
        return;
    }
    int count = 0;
    int mainPage = 0;
    for (auto const& pageHolder : pages) {
        std::vector<int> const ids = getDocIds(*pageHolder);
        // Pages without a document ID are skipped before the description is fetched, so they can
        // neither be the main page nor make the choice ambiguous.
        if (ids.empty() || ids.front() == 0) {
            continue;
        }
        Json::Value description;
        docdesc::getDocDescFromContainer(*pageHolder, description);
        if (description.isNull() || !docdesc::isMainDocument(description)) {
            continue;
        }
        // The page is entered only after the loop, so leaving here adds nothing, and an ambiguous
        // answer falls through to the candidate names.
        if (++count == 2) {
            return;
        }
        mainPage = firstPage(*pageHolder);
    }
    if (count == 1) {
        entries.push_back({mainPage, 0, 0});
    }
}

// B: the first page whose chosen candidate is not named as a side, a page or a cover.
void mainPageFromCandidateName(RclHolders const& pages, std::vector<PageEntry>& entries) {
    for (auto const& pageHolder : pages) {
        TOneCandidate const* candidate = nullptr;
        // Only the first candidate record with a payload speaks for the page; further candidates
        // are not consulted even if its name is rejected.
        for (TResultContainer const* const record : pageHolder->getRcList(kCandidate)) {
            if (record->buffer != nullptr) {
                candidate = static_cast<TOneCandidate const*>(record->buffer);
                break;
            }
        }
        if (candidate == nullptr || candidate->DocumentName == nullptr) {
            continue;
        }
        // Upper case makes the search below independent of how the name is written.
        std::string const name = common::StringUtils::toUpper(std::string(candidate->DocumentName));
        // The blanks make these whole-word tests: "Card Side B" is rejected, while "Cardside B" is
        // not. An empty name says nothing about the page, so it is passed over as well.
        if (name.empty() || name.find(" SIDE ") != std::string::npos ||
            name.find(" PAGE ") != std::string::npos || name.find(" COVER") != std::string::npos) {
            continue;
        }
        entries.push_back({firstPage(*pageHolder), 0, 0});
        return;
    }
}

// The area of the page's first image with a non-zero size, 0 without one.
long imageArea(RclHolder const& holder, int page) {
    for (TResultContainer const* const record : holder.getRcListByPage(page)) {
        if (record->result_type != kRawImage || record->buffer == nullptr) {
            continue;
        }
        auto const* image = static_cast<TRawImageContainer const*>(record->buffer);
        if (image->bmi != nullptr && image->bmi->bmiHeader.biWidth != 0 &&
            image->bmi->bmiHeader.biHeight != 0) {
            return static_cast<long>(image->bmi->bmiHeader.biWidth) * image->bmi->bmiHeader.biHeight;
        }
    }
    return 0;
}

// C: the page of the best face (more probable, or covering more of its image), else of the
// portrait, weighed against the MRZ's page; a booklet's MRZ page wins over any face.
void mainPageFromFacesAndMrz(RclHolder const& holder, std::vector<PageEntry>& entries) {
    int facePage = -1;
    int bestProbability = 0;
    float bestArea = 0.0f;
    for (TResultContainer const* const record : holder.getRcList(kFaceDetection)) {
        auto const* faces = static_cast<CRectCandidats const*>(record->buffer);
        if (faces == nullptr || faces->Res == nullptr) {
            continue;
        }
        // The area belongs to the page the face was found on, so faces from images of different
        // sizes can be compared by the share they cover.
        long const area = imageArea(holder, record->page_idx);
        for (int32_t i = 0; i < faces->Count; ++i) {
            ResultList const& face = faces->Res[i];
            float relativeArea = 0.0f;
            // Either measure is enough to win, and both best values are then replaced together.
            // After a face with probability 80 and share 0.1, one with 70 and 0.3 wins by its
            // share, and the probability to beat drops to 70. The order of the faces can therefore
            // affect the choice.
            bool wins = face.Probability > bestProbability;
            // Without an image size there is no share to compute and the division must be avoided;
            // the face can then win by probability alone.
            if (area != 0) {
                long const faceArea = std::labs(static_cast<long>(face.FaceRect.top) - face.FaceRect.bottom) *
                                      std::labs(static_cast<long>(face.FaceRect.right) - face.FaceRect.left);
                relativeArea = static_cast<float>(faceArea) / static_cast<float>(area);
                wins = wins || relativeArea > bestArea;
            }
            if (wins) {
                facePage = record->page_idx;
                bestProbability = face.Probability;
                bestArea = relativeArea;
            }
        }
    }
    // Reached with -1 when no face won, also when there were no face records. The portrait lookup
    // may return -1 too, which leaves the MRZ as the last resort.
    if (facePage == -1) {
        facePage = getMainPageIndexWithPortrait(holder);
    }
    bool hasMrz = false;
    int mrzPage = -1;
    int usual = 0;
    bool isBooklet = false;
    std::vector<TResultContainer*> const detectors = holder.getRcList(kMrzDetector);
    if (!detectors.empty() && detectors.front()->buffer != nullptr) {
        hasMrz = true;
        mrzPage = detectors.front()->page_idx;
        // The call returns the page on which such an MRZ usually lies and sets isBooklet through
        // its second argument, so it has to come before the choice below.
        usual = MRZAnalyze::pageIndexUsual(static_cast<TResultMRZDetector*>(detectors.front()->buffer),
                                           isBooklet);
    }
    // The order of the branches is the ranking: a booklet's MRZ page, then the face or portrait
    // page, then any other MRZ page. If none applies, no main page is entered. The MRZ branches
    // pass on the usual page, which may put the main page second later on.
    if (hasMrz && mrzPage != -1 && isBooklet) {
        entries.push_back({mrzPage, usual, 0});
    } else if (facePage != -1) {
        entries.push_back({facePage, 0, 0});
    } else if (hasMrz && mrzPage != -1) {
        entries.push_back({mrzPage, usual, 0});
    }
}

}  // namespace

// The rules run from most to least specific, each only if the ones before it entered nothing. At
// most one main page is entered, and it then stands at the front of the entries, which the later
// steps rely on.
void sortPagesByDescMrzFace(RclHolder& holder) {
    std::vector<PageEntry> entries;
    {
        RclHolders const pages = splitByPage(holder);
        mainPageFromDescriptions(pages, entries);
        if (entries.empty()) {
            mainPageFromCandidateName(pages, entries);
        }
    }
    if (entries.empty()) {
        mainPageFromFacesAndMrz(holder, entries);
    }

    // D: the other pages, keyed by document id; pages without one go last, those with an image first.
    bool const hasMain = !entries.empty();
    std::vector<int> const documentInfoTypes = common::container::documentInfoContainerTypes();
    // Document-wide records are left out because they go to page 0 in the end; a page holding
    // nothing else must not take up a number.
    RclHolder const others(filterNot(holder.getRcList(), documentInfoTypes), true);
    for (auto const& pageHolder : splitByPage(others)) {
        int const page = firstPage(*pageHolder);
        // The main page is already entered. Without one, the front is the first page added by this
        // loop, which does not come up again, so the test does no harm.
        if (!entries.empty() && page == entries.front().oldPage) {
            continue;
        }
        int key = getDocId(*pageHolder);
        // An ID of 0 means that the page has no document. Used as a key, it would sort such a page
        // to the front.
        if (key == 0) {
            key = pageHolder->hasRc(kRawImage) ? kNoIdWithImage : kNoIdNoImage;
        }
        entries.push_back({page, -1, key});
    }

    // E: order, put an MRZ that usually lies on the second page second, and number from 0.
    if (entries.size() >= 2) {
        // A main page keeps its place at the front and only the rest is sorted; equal keys keep
        // their page order. With main page 2 and pages 0 (ID 500), 1 (image, no ID) and 3 (ID
        // 120), the order becomes 2, 3, 0, 1, so page 3 is renumbered to 1 and page 0 to 2.
        std::stable_sort(entries.begin() + (hasMain ? 1 : 0), entries.end(),
                         [](PageEntry const& a, PageEntry const& b) { return a.key < b.key; });
        // Only a main page chosen by its MRZ can carry a 1 here, since the other entries hold 0 or
        // -1. The order 2, 3, 0, 1 then becomes 3, 2, 0, 1. At least two entries are needed for
        // the exchange.
        if (entries.front().newPage == 1) {
            std::swap(entries[0], entries[1]);
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The provisional value has done its work in the test above and is replaced by the final
        // position.
        entries[i].newPage = static_cast<int>(i);
    }
    // A lone page that is already page 0 needs no renumbering. In this case the document-wide and
    // process-wide records keep their pages too.
    if (entries.empty() || (entries.size() == 1 && entries.front().oldPage == 0)) {
        return;
    }

    // F: rewrite every record; document-wide records on page 0, process-wide ones on no page.
    std::vector<int> const processCommonTypes = common::container::processCommonContainerTypes();
    for (TResultContainer* const record : holder.getRcList()) {
        if (contains(documentInfoTypes, record->result_type)) {
            record->page_idx = 0;
        } else if (contains(processCommonTypes, record->result_type)) {
            record->page_idx = 255;
        } else {
            // Records are matched by their old page and rewritten once each, so pages 0 and 1 can
            // change places without a temporary number. A page that has no entry goes to 0.
            auto const found = std::find_if(entries.begin(), entries.end(), [record](PageEntry const& e) {
                return e.oldPage == record->page_idx;
            });
            record->page_idx = found == entries.end() ? 0 : found->newPage;
        }
    }
}

int getMainPageIndexWithPortrait(common::container::RclHolder const& holder) {
    for (TResultContainer* const record : holder.getRcList(kGraphics)) {
        auto const* graphics = static_cast<TDocGraphicsInfo const*>(record->buffer);
        if (graphics == nullptr || graphics->pArrayFields == nullptr) {
            continue;
        }
        for (uint32_t i = 0; i < graphics->nFields; ++i) {
            // The first record with a portrait field decides; whether other pages also have one is
            // not examined.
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
        // Tests one bit and ignores the others: a status of 3 passes because 3 & 2 is 2, while a
        // status of 1 gives 0 and the search goes on to the next page.
        if ((bounds->ResultStatus & kPositionHoldsMrz) == 0) {
            continue;
        }
        // -1 is no real page, so the MRZ records are left where they are, and later pages are not
        // tried.
        if (page == -1) {
            return;
        }
        // Moves the MRZ records of the whole holder, whatever page they were on. The search must
        // stop here, or a later matching page would move them again.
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
        // Unlike the MRZ case, the status is not looked at: the first page with a position payload
        // receives the PDF text.
        setPageIndex(holder.getRcList(kPdfText), page);
        return;
    }
}

void updateFaceContainerPageByDocType(common::container::RclHolder& holder) {
    std::vector<TResultContainer*> const candidates = holder.getRcList(kCandidate);
    if (candidates.empty()) {
        return;
    }
    // The first candidate stands for the document, so the face records of all pages end up on its
    // page. Without a candidate they are not moved.
    setPageIndex(holder.getRcList(kFaceDetection), candidates.front()->page_idx);
}

void updatePageIndexByDocId(common::container::RclHolder& holder) {
    RclHolders const pages = splitByPage(holder);
    for (auto const& pageHolder : pages) {
        int const id = getDocId(*pageHolder);
        // Without a document ID there is nothing to rename the page to, so its records keep their
        // number.
        if (id == 0) {
            continue;
        }
        int const page = firstPage(*pageHolder);
        // Live records: those renamed to `id` are met again when a later page is `id` itself.
        for (TResultContainer* const record : holder.getRcListByPage(page)) {
            record->page_idx = id;
            // Children of a document-info record on this page follow the rename in both
            // directions: for page 1 and ID 500, a child on 1 moves to 500 and one on 500 moves to
            // 1.
            renameChildren(*record, [page, id](int processed) { return exchanged(processed, page, id); });
        }
    }
}

void updatePageIndexFrom0Step1(common::container::RclHolder& holder) {
    std::vector<int> pages = getPages(static_cast<TResultContainerList const&>(holder));
    auto const firstNonNegative = std::find_if(pages.begin(), pages.end(), [](int p) { return p >= 0; });
    if (firstNonNegative != pages.end()) {
        // Moves the pages listed before the first non-negative one to the back, so that -1 does
        // not take position 0: -1, 0, 2, 3 becomes 0, 2, 3, -1.
        std::rotate(pages.begin(), firstNonNegative, pages.end());
    }
    // Pages with a raw image come first, and both groups keep their order. If only 2 and 3 have
    // images, 0, 2, 3, -1 becomes 2, 3, 0, -1, so page 2 turns into 0, page 3 into 1, page 0 into
    // 2 and -1 into 3.
    std::stable_partition(pages.begin(), pages.end(),
                          [&holder](int page) { return !holder.getRcList(kRawImage, page).empty(); });
    std::map<int, int> position;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        position.emplace(pages[i], static_cast<int>(i));
    }
    for (TResultContainer* const record : holder.getRcList()) {
        // The map still holds the old numbers and each record is looked up once, so a new number
        // is not mistaken for an old one and mapped again.
        auto const found = position.find(record->page_idx);
        if (found != position.end()) {
            record->page_idx = found->second;
        }
    }
}

void setPageIndex(std::vector<TResultContainer*> const& records, int page) {
    for (TResultContainer* const record : records) {
        if (record != nullptr) {
            // Sets the record's own page only; page numbers inside a document-info payload are not
            // changed.
            record->page_idx = page;
        }
    }
}

void swapPageIndex(TResultContainer& record, int a, int b) {
    record.page_idx = exchanged(record.page_idx, a, b);
    // The children are renamed even if the record itself lies on neither page, because they refer
    // to pages of the whole document.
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
        // Only records on the old page are touched. A document-info record lying elsewhere keeps
        // its children as they are, unlike in swapPageIndex.
        if (record == nullptr || record->page_idx != from) {
            continue;
        }
        record->page_idx = to;
        // The record moves one way, but its children are exchanged. From 1 to 0, a child on 1
        // becomes 0 and a child on 0 becomes 1, so the two stay distinct.
        renameChildren(*record, [from, to](int processed) { return exchanged(processed, from, to); });
    }
}

}  // namespace rclhelp::page

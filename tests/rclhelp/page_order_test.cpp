// Page indexes of result records moved and renumbered: the portrait page, records following the
// page of a related result, renumbering by document id and from 0, and the page swaps that also
// rename the processed pages of document-info children.
#include "rclhelp/page/page_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/container/records_candidates.h"
#include "common/container/records_graphics.h"
#include "common/container/records_position.h"
#include "support/result_records.h"

namespace page = rclhelp::page;
using paravon_test::listOf;
using paravon_test::resultRecord;

namespace {

std::vector<int> pagesOf(common::container::RclHolder const& holder) {
    std::vector<int> pages;
    for (TResultContainer const* record : holder.getRcList()) {
        pages.push_back(record->page_idx);
    }
    return pages;
}

std::vector<int> processedOf(TDocumentInfo const& info) {
    std::vector<int> pages;
    for (uint32_t i = 0; i < info.ChildCount; ++i) {
        pages.push_back(static_cast<int32_t>(info.ChildDocumentsList[i].Processed));
    }
    return pages;
}

// A document-info payload whose children were processed on the given pages.
struct Children {
    explicit Children(std::vector<int> const& pages) {
        for (int p : pages) {
            entries.push_back({7, static_cast<uint32_t>(p)});
        }
        info.ChildCount = static_cast<uint32_t>(entries.size());
        info.ChildDocumentsList = entries.data();
    }
    Children(Children const&) = delete;
    Children& operator=(Children const&) = delete;
    std::vector<TChildDocInfo> entries;
    TDocumentInfo info{};
};

TEST(PageOrder, PortraitPage) {
    TDocGraphicField plain[1] = {};
    plain[0].FieldType = 100;
    TDocGraphicField withPortrait[2] = {};
    withPortrait[0].FieldType = 100;
    withPortrait[1].FieldType = 201;
    TDocGraphicsInfo noFace{1, plain};
    TDocGraphicsInfo face{2, withPortrait};
    TDocGraphicsInfo empty{3, nullptr};

    std::vector<TResultContainer> records{resultRecord(6, nullptr, 0), resultRecord(6, &empty, 4),
                                          resultRecord(6, &noFace, 2), resultRecord(1, &face, 5),
                                          resultRecord(6, &face, 3),   resultRecord(6, &face, 1)};
    common::container::RclHolder holder(listOf(records), true);
    EXPECT_EQ(page::getMainPageIndexWithPortrait(holder), 3);  // the first type-6 record in order

    std::vector<TResultContainer> none{resultRecord(6, &noFace, 0), resultRecord(1, &face, 1)};
    EXPECT_EQ(page::getMainPageIndexWithPortrait(common::container::RclHolder(listOf(none), true)), -1);
}

TEST(PageOrder, MrzFollowsTheDocumentPositionWithAnMrz) {
    TBoundsResult plain{};
    TBoundsResult mrz{};
    mrz.ResultStatus = 2 | 1;
    std::vector<TResultContainer> records{resultRecord(85, &plain, 0),  resultRecord(85, nullptr, 1),
                                          resultRecord(85, &mrz, 2),    resultRecord(85, &mrz, 3),
                                          resultRecord(3, nullptr, 0),  resultRecord(87, nullptr, 5),
                                          resultRecord(7, nullptr, 1),  resultRecord(61, nullptr, 255),
                                          resultRecord(66, nullptr, 0), resultRecord(1, nullptr, 0)};
    common::container::RclHolder holder(listOf(records), true);
    page::updateMrzContainerPageByBoundsResult(holder);
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{0, 1, 2, 3, 2, 2, 2, 2, 2, 0}));

    // The first page in order is -1 and marks an MRZ: nothing moves.
    std::vector<TResultContainer> negative{resultRecord(85, &mrz, -1), resultRecord(85, &mrz, 1),
                                           resultRecord(3, nullptr, 0)};
    common::container::RclHolder stays(listOf(negative), true);
    page::updateMrzContainerPageByBoundsResult(stays);
    EXPECT_EQ(pagesOf(stays), (std::vector<int>{-1, 1, 0}));

    // Only the first position of a page counts.
    std::vector<TResultContainer> second{resultRecord(85, &plain, 0), resultRecord(85, &mrz, 0),
                                         resultRecord(3, nullptr, 4)};
    common::container::RclHolder firstOnly(listOf(second), true);
    page::updateMrzContainerPageByBoundsResult(firstOnly);
    EXPECT_EQ(pagesOf(firstOnly), (std::vector<int>{0, 0, 4}));
}

TEST(PageOrder, PdfTextFollowsTheFirstDocumentPosition) {
    TBoundsResult bounds{};
    std::vector<TResultContainer> records{resultRecord(46, nullptr, 0),   resultRecord(85, nullptr, 2),
                                          resultRecord(85, &bounds, 3),   resultRecord(85, &bounds, 4),
                                          resultRecord(46, nullptr, 255), resultRecord(1, nullptr, 0)};
    common::container::RclHolder holder(listOf(records), true);
    page::updatePDFTextContainerPageByBoundsResult(holder);
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{3, 2, 3, 4, 3, 0}));

    std::vector<TResultContainer> without{resultRecord(46, nullptr, 0), resultRecord(85, nullptr, 2)};
    common::container::RclHolder unchanged(listOf(without), true);
    page::updatePDFTextContainerPageByBoundsResult(unchanged);
    EXPECT_EQ(pagesOf(unchanged), (std::vector<int>{0, 2}));
}

TEST(PageOrder, FacesFollowTheChosenCandidate) {
    std::vector<TResultContainer> records{resultRecord(97, nullptr, 0), resultRecord(9, nullptr, 2),
                                          resultRecord(9, nullptr, 1), resultRecord(97, nullptr, 5)};
    common::container::RclHolder holder(listOf(records), true);
    page::updateFaceContainerPageByDocType(holder);
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{2, 2, 1, 2}));

    std::vector<TResultContainer> noCandidate{resultRecord(97, nullptr, 0), resultRecord(97, nullptr, 5)};
    common::container::RclHolder unchanged(listOf(noCandidate), true);
    page::updateFaceContainerPageByDocType(unchanged);
    EXPECT_EQ(pagesOf(unchanged), (std::vector<int>{0, 5}));
}

TEST(PageOrder, PagesRenamedByDocumentId) {
    TOneCandidate front{};
    front.ID = 40;
    TOneCandidate back{};
    back.ID = 41;
    Children children({0, 1, 40, -1});
    std::vector<TResultContainer> records{resultRecord(9, &front, 0),          resultRecord(1, nullptr, 0),
                                          resultRecord(98, &children.info, 0), resultRecord(9, &back, 1),
                                          resultRecord(1, nullptr, 1),         resultRecord(1, nullptr, 2),
                                          resultRecord(32, nullptr, 255)};
    common::container::RclHolder holder(listOf(records), true);
    page::updatePageIndexByDocId(holder);
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{40, 40, 40, 41, 41, 2, 255}));
    // 0 and 40 exchanged in the children; page 1 was not on the info record's page.
    EXPECT_EQ(processedOf(children.info), (std::vector<int>{40, 1, 0, -1}));
}

// Pages are handled in order on the live records: a record renamed to a later page's first page is
// renamed again with it.
TEST(PageOrder, RenamedPagesArePickedUpAgain) {
    TOneCandidate first{};
    first.ID = 1;
    TOneCandidate second{};
    second.ID = 7;
    std::vector<TResultContainer> records{resultRecord(9, &first, 0), resultRecord(9, &second, 1),
                                          resultRecord(1, nullptr, 1)};
    common::container::RclHolder holder(listOf(records), true);
    page::updatePageIndexByDocId(holder);
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{7, 7, 7}));
}

TEST(PageOrder, RenumberedFromZeroWithImagesFirst) {
    Children children({0, 2});
    std::vector<TResultContainer> records{resultRecord(1, nullptr, -1), resultRecord(1, nullptr, 0),
                                          resultRecord(3, nullptr, 2),  resultRecord(98, &children.info, 0),
                                          resultRecord(7, nullptr, -1), resultRecord(32, nullptr, 255)};
    common::container::RclHolder holder(listOf(records), true);
    page::updatePageIndexFrom0Step1(holder);
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{1, 0, 2, 0, 1, 255}));
    EXPECT_EQ(processedOf(children.info), (std::vector<int>{0, 2}));

    struct Case {
        std::vector<int> imagePages;
        std::vector<int> otherPages;
        std::vector<int> want;  // image pages' records first, then the others'
    } const cases[] = {
        {{3}, {}, {0}},
        {{5, 2}, {4}, {1, 0, 2}},
        {{}, {-3, -1}, {0, 1}},
        {{-2}, {1, 6}, {0, 1, 2}},
        {{}, {-1, 0, 4}, {2, 0, 1}},  // negative pages behind the others
    };
    for (Case const& c : cases) {
        std::vector<TResultContainer> list;
        for (int p : c.imagePages) {
            list.push_back(resultRecord(1, nullptr, p));
        }
        for (int p : c.otherPages) {
            list.push_back(resultRecord(20, nullptr, p));
        }
        common::container::RclHolder renumbered(listOf(list), true);
        page::updatePageIndexFrom0Step1(renumbered);
        EXPECT_EQ(pagesOf(renumbered), c.want);
    }
}

TEST(PageOrder, SwapAndMove) {
    Children children({1, 2, 3, -1});
    TResultContainer info = resultRecord(98, &children.info, 3);
    page::swapPageIndex(info, 1, 2);
    EXPECT_EQ(info.page_idx, 3);
    EXPECT_EQ(processedOf(children.info), (std::vector<int>{2, 1, 3, -1}));

    TResultContainer a = resultRecord(1, nullptr, 1);
    TResultContainer b = resultRecord(1, nullptr, 2);
    TResultContainer c = resultRecord(1, nullptr, 5);
    page::swapPageIndex({&a, nullptr, &b, &c}, 1, 2);
    EXPECT_EQ(a.page_idx, 2);
    EXPECT_EQ(b.page_idx, 1);
    EXPECT_EQ(c.page_idx, 5);

    Children moved({1, 2, -1, 5});
    Children left({1, 2});
    TResultContainer onFrom = resultRecord(98, &moved.info, 1);
    TResultContainer elsewhere = resultRecord(98, &left.info, 3);
    TResultContainer plain = resultRecord(20, nullptr, 1);
    page::updatePageIndex({&onFrom, nullptr, &elsewhere, &plain}, 1, 2);
    EXPECT_EQ(onFrom.page_idx, 2);
    EXPECT_EQ(processedOf(moved.info), (std::vector<int>{2, 1, -1, 5}));
    EXPECT_EQ(elsewhere.page_idx, 3);
    EXPECT_EQ(processedOf(left.info), (std::vector<int>{1, 2}));
    EXPECT_EQ(plain.page_idx, 2);

    page::setPageIndex({&a, nullptr, &b}, 9);
    EXPECT_EQ(a.page_idx, 9);
    EXPECT_EQ(b.page_idx, 9);
}

}  // namespace

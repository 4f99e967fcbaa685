// Page indexes of result records moved and renumbered: the portrait page, records following the
// page of a related result, renumbering by document id and from 0, and the page swaps that also
// rename the processed pages of document-info children.
#include "rclhelp/page/page_order.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/container/records_candidates.h"
#include "common/container/bitmap_info.h"
#include "common/container/records_graphics.h"
#include "common/container/records_mrz.h"
#include "common/container/records_position.h"
#include "support/result_records.h"

namespace page = rclhelp::page;
using paravon_test::listOf;
using paravon_test::resultRecord;

namespace {

// Gives the pages in record order, so each expected list below lines up with the list in which the
// test built its records.
std::vector<int> pagesOf(common::container::RclHolder const& holder) {
    std::vector<int> pages;
    for (TResultContainer const* record : holder.getRcList()) {
        pages.push_back(record->page_idx);
    }
    return pages;
}

// Reads the caller's payload directly, which shows whether the function under test renamed the
// children in place. The cast turns the stored unsigned value back into -1.
std::vector<int> processedOf(TDocumentInfo const& info) {
    std::vector<int> pages;
    for (uint32_t i = 0; i < info.ChildCount; ++i) {
        pages.push_back(static_cast<int32_t>(info.ChildDocumentsList[i].Processed));
    }
    return pages;
}

// A document-info payload whose children were processed on the given pages.
struct Children {
    // All children share the same ID, because only their processed pages matter in these tests.
    explicit Children(std::vector<int> const& pages) {
        for (int p : pages) {
            entries.push_back({7, static_cast<uint32_t>(p)});
        }
        info.ChildCount = static_cast<uint32_t>(entries.size());
        // Taken once all entries are in, since growth of the vector would move them.
        info.ChildDocumentsList = entries.data();
    }
    // The list pointer in info refers to this object's own entries, so copies are ruled out.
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
    // A count of 3 with a null field array: the pointer has to be tested as well as the count.
    TDocGraphicsInfo empty{3, nullptr};

    // The records before the hit each fail in their own way: no payload, no field array, no field
    // of type 201, and the right field inside a record of another type.
    std::vector<TResultContainer> records{resultRecord(6, nullptr, 0), resultRecord(6, &empty, 4),
                                          resultRecord(6, &noFace, 2), resultRecord(1, &face, 5),
                                          resultRecord(6, &face, 3),   resultRecord(6, &face, 1)};
    common::container::RclHolder holder(listOf(records), true);
    // Pages 3 and 1 both qualify. The record for page 3 comes first in the list, so the lower page
    // number does not win.
    EXPECT_EQ(page::getMainPageIndexWithPortrait(holder), 3);  // the first type-6 record in order

    std::vector<TResultContainer> none{resultRecord(6, &noFace, 0), resultRecord(1, &face, 1)};
    EXPECT_EQ(page::getMainPageIndexWithPortrait(common::container::RclHolder(listOf(none), true)), -1);
}

TEST(PageOrder, MrzFollowsTheDocumentPositionWithAnMrz) {
    TBoundsResult plain{};
    TBoundsResult mrz{};
    // The status is the only difference from the plain position, which leaves it at 0.
    mrz.ResultStatus = 2 | 1;
    std::vector<TResultContainer> records{resultRecord(85, &plain, 0),  resultRecord(85, nullptr, 1),
                                          resultRecord(85, &mrz, 2),    resultRecord(85, &mrz, 3),
                                          resultRecord(3, nullptr, 0),  resultRecord(87, nullptr, 5),
                                          resultRecord(7, nullptr, 1),  resultRecord(61, nullptr, 255),
                                          resultRecord(66, nullptr, 0), resultRecord(1, nullptr, 0)};
    common::container::RclHolder holder(listOf(records), true);
    page::updateMrzContainerPageByBoundsResult(holder);
    // Page 0 has a plain position and page 1 one without payload, so page 2 is the first that
    // counts, and page 3 comes too late. Types 3, 87, 7, 61 and 66 all move to 2, even the one at
    // 255, while the image and the positions stay.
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
    // The position on page 2 has no payload and is passed over, so page 3 is the target. Both
    // type-46 records move there, the one in front of the positions as well as the one at 255.
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{3, 2, 3, 4, 3, 0}));

    // The only position has no payload, so there is no page to follow and the text stays where it
    // is.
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
    // The first type-9 record in the list gives page 2, and the later one on page 1 is ignored. No
    // candidate here has a payload, so its presence and page are enough.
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
    // The info record lies on page 0. The value 40 is in the list to show that the children are
    // exchanged and not just overwritten: after a plain rename, 0 and 40 would be the same page.
    Children children({0, 1, 40, -1});
    std::vector<TResultContainer> records{resultRecord(9, &front, 0),          resultRecord(1, nullptr, 0),
                                          resultRecord(98, &children.info, 0), resultRecord(9, &back, 1),
                                          resultRecord(1, nullptr, 1),         resultRecord(1, nullptr, 2),
                                          resultRecord(32, nullptr, 255)};
    common::container::RclHolder holder(listOf(records), true);
    page::updatePageIndexByDocId(holder);
    // Everything on page 0 takes the ID 40 and everything on page 1 the ID 41. Page 2 has no
    // candidate and keeps its number, as does the record at 255.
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
    // ID 1 turns page 0 into page 1, where it joins the two records already there. When page 1 is
    // then handled, its ID 7 is applied to all three.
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
    // Pages with an image come first, and within them the negative page goes last: 0 stays 0 and
    // -1 becomes 1. Page 2 has no image and follows as 2, while 255 is left alone.
    EXPECT_EQ(pagesOf(holder), (std::vector<int>{1, 0, 2, 0, 1, 255}));
    // Pages 0 and 2 happen to keep their numbers, so the children keep theirs too.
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
    // The record lies on page 3 and is not moved itself, but its children are still renamed: 1 and
    // 2 change places, while 3 and -1 stay.
    page::swapPageIndex(info, 1, 2);
    EXPECT_EQ(info.page_idx, 3);
    EXPECT_EQ(processedOf(children.info), (std::vector<int>{2, 1, 3, -1}));

    TResultContainer a = resultRecord(1, nullptr, 1);
    TResultContainer b = resultRecord(1, nullptr, 2);
    TResultContainer c = resultRecord(1, nullptr, 5);
    // A null entry in the list is skipped, and a page outside the pair, here 5, is left alone.
    page::swapPageIndex({&a, nullptr, &b, &c}, 1, 2);
    EXPECT_EQ(a.page_idx, 2);
    EXPECT_EQ(b.page_idx, 1);
    EXPECT_EQ(c.page_idx, 5);

    Children moved({1, 2, -1, 5});
    Children left({1, 2});
    TResultContainer onFrom = resultRecord(98, &moved.info, 1);
    TResultContainer elsewhere = resultRecord(98, &left.info, 3);
    TResultContainer plain = resultRecord(20, nullptr, 1);
    // Unlike the swap, this touches the children only of records that lie on the source page. The
    // first record moves from 1 to 2 and exchanges 1 and 2 in its children; the one on page 3
    // keeps both its page and its children.
    page::updatePageIndex({&onFrom, nullptr, &elsewhere, &plain}, 1, 2);
    EXPECT_EQ(onFrom.page_idx, 2);
    EXPECT_EQ(processedOf(moved.info), (std::vector<int>{2, 1, -1, 5}));
    EXPECT_EQ(elsewhere.page_idx, 3);
    EXPECT_EQ(processedOf(left.info), (std::vector<int>{1, 2}));
    EXPECT_EQ(plain.page_idx, 2);

    // The page is set whatever it was before, and null entries are skipped here too.
    page::setPageIndex({&a, nullptr, &b}, 9);
    EXPECT_EQ(a.page_idx, 9);
    EXPECT_EQ(b.page_idx, 9);
}

// Payloads for whole-holder scenarios; every record points into this object, so it must outlive
// the holder. Deques keep the addresses of what they hold.
struct Scene {
    Scene() = default;
    // The records hold addresses of elements in this object's deques, so a copy would share
    // payloads with its source.
    Scene(Scene const&) = delete;
    Scene& operator=(Scene const&) = delete;

    void image(int page, int width = 100, int height = 100) {
        // A deque does not move its elements when it grows at the end, so the pointers stored in
        // raw and in the record stay valid while further pages are added.
        auto& info = infos.emplace_back();
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        auto& raw = images.emplace_back();
        raw.bmi = &info;
        records.push_back(resultRecord(1, &raw, page));
    }
    void candidate(int page, int id, char const* name) {
        // The text must outlive this call, as the candidate keeps only a pointer to it. A short
        // string may store its characters inside the string object, so even the object itself must
        // not move.
        names.emplace_back(name == nullptr ? "" : name);
        auto& c = candidates.emplace_back();
        c.ID = id;
        c.DocumentName = name == nullptr ? nullptr : names.back().data();
        records.push_back(resultRecord(9, &c, page));
    }
    // The page's own description (a type-63 record) saying whether it is the main document.
    void description(int page, int recognTag) {
        // The payload is the Json::Value object itself and not its text form.
        auto& value = descriptions.emplace_back();
        value["document"]["recognTag"] = recognTag;
        TResultContainer record = resultRecord(63, &value, page);
        record.buf_length = 1;
        records.push_back(record);
    }
    void face(int page, int probability, tagRECT rect) {
        auto& list = faces.emplace_back();
        list.Probability = probability;
        list.FaceRect = rect;
        auto& found = candidatesOfFaces.emplace_back();
        // One face per record, so the pointer to a single list element serves as the array.
        found.Count = 1;
        found.Res = &list;
        records.push_back(resultRecord(97, &found, page));
    }
    void mrz(int page, uint32_t format, int rows) {
        auto& detector = detectors.emplace_back(std::make_unique<TResultMRZDetector>());
        *detector = TResultMRZDetector{};
        detector->MRZFormat = format;
        detector->MRZRowsNum = rows;
        records.push_back(resultRecord(87, detector.get(), page));
    }
    // A record with a type and a page but no payload, for cases in which only the renumbering
    // matters.
    void plain(int type, int page) { records.push_back(resultRecord(type, nullptr, page)); }

    // Sorts a holder built over the collected records and returns the pages in the order in which
    // the test added them, not in page order.
    std::vector<int> sorted() {
        common::container::RclHolder holder(listOf(records), true);
        page::sortPagesByDescMrzFace(holder);
        return pagesOf(holder);
    }

    std::deque<tagBITMAPINFO> infos;
    std::deque<TRawImageContainer> images;
    std::deque<std::string> names;
    std::deque<TOneCandidate> candidates;
    std::deque<Json::Value> descriptions;
    std::deque<ResultList> faces;
    std::deque<CRectCandidats> candidatesOfFaces;
    std::deque<std::unique_ptr<TResultMRZDetector>> detectors;
    std::vector<TResultContainer> records;
};

TEST(SortPages, SinglePageWithoutEvidenceChangesNothing) {
    Scene scene;
    scene.image(0);
    scene.plain(32, 0);
    scene.plain(98, 0);
    // Page 0 is already right and nothing singles out a main page, so even the type-32 record
    // keeps its 0; in the next test it goes to 255.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{0, 0, 0}));
}

TEST(SortPages, LonePageMovesToZero) {
    Scene scene;
    scene.image(3);
    scene.plain(20, 3);
    scene.plain(32, 3);
    // The only page becomes 0 whatever its number was, and the type-32 record leaves the pages
    // altogether for 255.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{0, 0, 255}));
}

TEST(SortPages, OneMainDescriptionDecides) {
    Scene scene;
    scene.image(0);
    scene.candidate(0, 300, "PASSPORT");
    // A recognTag of 0 marks the main document and 1 does not, so only page 1 qualifies, although
    // its candidate has the same name as the one on page 0.
    scene.description(0, 1);
    scene.image(1);
    scene.candidate(1, 200, "PASSPORT");
    scene.description(1, 0);
    // Page 1 is the main one; page 0 follows.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{1, 1, 1, 0, 0, 0}));
}

TEST(SortPages, TwoMainDescriptionsLeaveItToTheNames) {
    Scene scene;
    scene.image(0);
    scene.candidate(0, 300, "PASSPORT DATA PAGE 2");  // " PAGE " is not a main document
    // Both pages carry the tag 0, so the descriptions cancel each other out and the names are
    // asked. The first name is ruled out, which leaves page 1.
    scene.description(0, 0);
    scene.image(1);
    scene.candidate(1, 200, "id card");
    scene.description(1, 0);
    EXPECT_EQ(scene.sorted(), (std::vector<int>{1, 1, 1, 0, 0, 0}));
}

TEST(SortPages, CandidateNames) {
    struct Case {
        char const* first;
        char const* second;
        std::vector<int> pages;  // of the two candidates
    } const cases[] = {
        {"ID FRONT SIDE A", "ID BACK SIDE", {1, 0}},  // " SIDE " skipped, a trailing " SIDE" is not
        {"PASSPORT COVER", "PASSPORT", {1, 0}},       // " COVER" needs no blank after it
        {"PASSPORT COVERS", "PASSPORT", {1, 0}},
        {"Residence permit", "Residence permit back side ", {0, 1}},
        {"", "VISA", {1, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.first);
        Scene scene;
        // The IDs fall from 70 to 60, so the row that keeps the order 0, 1 does so although the
        // second candidate has the lower ID. The row with the empty name shows that such a name
        // does not make a main document.
        scene.candidate(0, 70, c.first);
        scene.candidate(1, 60, c.second);
        EXPECT_EQ(scene.sorted(), c.pages);
    }
    // A candidate without a name or payload is passed over.
    Scene scene;
    scene.candidate(0, 70, nullptr);
    scene.plain(9, 1);
    scene.candidate(1, 60, "DRIVING LICENCE");
    // Neither the candidate without a name nor the record without payload settles anything. The
    // named candidate makes page 1 the main page, and the payload-less record moves with it to 0.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{1, 0, 0}));
}

// The pages other than the main one follow by document id; the candidates' names all say " SIDE "
// so that they decide nothing.
TEST(SortPages, LargerFaceWinsOverMoreProbableOne) {
    Scene scene;
    scene.image(0);
    scene.candidate(0, 50, "A SIDE X");
    scene.image(1);
    scene.candidate(1, 40, "B SIDE X");
    // This face is 10 by 10 with probability 80, so it covers 100 of the 10000 pixels of its
    // image.
    scene.face(1, 80, {10, 10, 20, 20});
    scene.image(2);
    // The top of 60 is greater than the bottom of 10, so the height is 50 only if its sign is
    // ignored. The face then covers 2500 pixels and beats the smaller one in spite of its lower
    // probability.
    scene.face(2, 60, {0, 60, 50, 10});
    scene.plain(98, 3);
    scene.plain(51, 1);
    for (int type : {32, 34, 35, 38}) {
        scene.plain(type, 0);
    }
    // Page 2 becomes 0; of the rest, ID 40 puts page 1 next and ID 50 puts page 0 last. Types 98
    // and 51 end on 0 although they came from pages 3 and 1, and types 32, 34, 35 and 38 go to
    // 255.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{2, 2, 1, 1, 1, 0, 0, 0, 0, 255, 255, 255, 255}));
}

TEST(SortPages, MoreProbableFaceWinsWithoutImage) {
    Scene scene;
    scene.face(0, 40, {0, 0, 90, 90});
    scene.face(1, 80, {0, 0, 1, 1});
    scene.candidate(0, 5, "A SIDE B");
    // With no page image there is nothing to measure a face against, so 80 beats 40 even though
    // the losing face is 90 by 90 and the winner 1 by 1.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{1, 0, 1}));
}

TEST(SortPages, PortraitPageWithoutFaces) {
    Scene scene;
    TDocGraphicField fields[1] = {};
    fields[0].FieldType = 201;
    TDocGraphicsInfo graphics{1, fields};
    scene.image(0);
    scene.image(1);
    scene.records.push_back(resultRecord(6, &graphics, 1));
    // There are no type-97 records, so the graphic field of type 201 decides and makes its page 1
    // the main one.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{1, 0, 0}));
}

// An ID-1 MRZ of three rows usually lies on the second page: its page goes second, behind the
// first of the other pages.
TEST(SortPages, CardMrzPageGoesSecond) {
    Scene scene;
    scene.image(0);
    scene.candidate(0, 10, "X SIDE Y");
    scene.image(1);
    scene.mrz(1, 0, 3);
    scene.image(2);
    scene.candidate(2, 5, "X SIDE Z");
    // The other pages are ordered by ID first: page 2 with ID 5, then page 0 with ID 10. The MRZ
    // page is put between them, which gives 2, 1, 0 as the new order of the old pages.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{2, 2, 1, 1, 0, 0}));
}

TEST(SortPages, BookletMrzBeatsAFace) {
    Scene scene;
    scene.image(0);
    scene.face(0, 90, {0, 0, 50, 50});
    scene.image(2);
    scene.mrz(2, 2, 2);
    // The MRZ page 2 becomes 0 in spite of a face with probability 90 on page 0, which moves to 1.
    // The gap at the old page 1 is closed.
    EXPECT_EQ(scene.sorted(), (std::vector<int>{1, 1, 0, 0}));

    // Without the booklet the face decides, and the MRZ page follows.
    Scene card;
    card.image(0);
    card.face(0, 90, {0, 0, 50, 50});
    card.image(2);
    // Only the format differs from the scene above, 1 instead of 2 with the same two rows, and
    // that is enough for the MRZ to lose its precedence over the face.
    card.mrz(2, 1, 2);
    EXPECT_EQ(card.sorted(), (std::vector<int>{0, 0, 1, 1}));
}

}  // namespace

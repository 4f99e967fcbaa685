// Candidate, document-list, document-description, face and graphic list records and the two
// pointer lists of checks as JSON: members written only when set, the preview and identifier-list
// rules, reals only from reals, fixed texts that do not fit, counts reconciled with their arrays,
// null entries skipped or written as null, round trips released by the container model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/container/json/images/records_check_lists_json.h"
#include "common/container/json/images/records_document_types_json.h"
#include "common/container/json/images/records_graphics_json.h"
#include "common/container/records_authenticity_copy.h"
#include "common/container/records_candidates_copy.h"
#include "common/container/records_checks_copy.h"
#include "common/container/records_document_copy.h"
#include "common/container/records_graphics.h"
#include "common/container/records_graphics_copy.h"
#include "common/container/records_position_copy.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// A record on the heap, released (and freed) by the container model's Delete.
template <class T>
struct Owned {
    // The braces zero the record, so Delete finds null pointers, not garbage, if a test stops
    // before anything was read into it.
    T* record = new T{};
    Owned() = default;
    // A copy would hold the same pointer, and both destructors would release it.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { common::container::Delete(record); }
};

TEST(CandidateJson, UnsetPointersAreNotWritten) {
    TOneCandidate candidate{};
    candidate.ID = 4;
    const std::string text = written(candidate);
    EXPECT_EQ(text.find("DocumentName"), std::string::npos);
    EXPECT_EQ(text.find("preview"), std::string::npos);
    EXPECT_EQ(text.find("FDSIDList"), std::string::npos);
    // The real is written as 0.0 and not as 0. That fraction matters, because the reader ignores a
    // whole number given for P.
    EXPECT_EQ(text.rfind("{\"ID\":4,\"P\":0.0,", 0), 0u) << text;
    TOneCandidate back{};
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(valueOf(back.DocumentName), nullptr);
    EXPECT_EQ(valueOf(back.preview), nullptr);
    EXPECT_EQ(valueOf(back.FDSIDList), nullptr);
    EXPECT_EQ(written(back), text);
}

TEST(CandidateJson, PreviewIdentifiersAndReals) {
    struct Case {
        const char* text;
        bool preview;
        bool identifiers;
        double p;
    };
    // The two pointers follow different rules. A preview is made only from an object with members,
    // so {} and [1] leave it null, while an identifier list is made as soon as its key is present,
    // even for null. P accepts 1.0 but turns the whole number 1 into 0.
    const Case cases[] = {
        {"{\"ID\":1,\"preview\":{}}", false, false, 0},
        {"{\"ID\":1,\"preview\":[1]}", false, false, 0},
        {"{\"ID\":1,\"FDSIDList\":null}", false, true, 0},
        {"{\"ID\":1,\"FDSIDList\":{\"Count\":2,\"List\":[5,6]}}", false, true, 0},
        {"{\"P\":1}", false, false, 0},
        {"{\"P\":1.0}", false, false, 1.0},
        {"{\"P\":0.5,\"preview\":{\"image\":\"AAAA\"}}", true, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TOneCandidate candidate{};
        ASSERT_TRUE(readText(c.text, candidate));
        EXPECT_EQ(valueOf(candidate.preview) != nullptr, c.preview);
        EXPECT_EQ(valueOf(candidate.FDSIDList) != nullptr, c.identifiers);
        EXPECT_EQ(valueOf(candidate.P), c.p);
        // The candidate lives on the stack, so here Delete may release only what the record points
        // to. That sets it apart from the heap records in Owned, which are freed as well.
        common::container::Delete(&candidate);
    }
    // An empty object is refused and the record left as it was, so the 3 must survive.
    TOneCandidate untouched{};
    untouched.ID = 3;
    EXPECT_FALSE(readText("{}", untouched));
    EXPECT_EQ(untouched.ID, 3);
}

TEST(CandidateJson, ListCountsAndRoundTrip) {
    // The keys stand in the order in which the writer emits them, because the text is later
    // searched for verbatim in the output. Reordering them here, or in the writer, breaks that
    // search.
    const std::string candidate =
        "{\"DocumentName\":\"Utopia\",\"ID\":9,\"P\":0.25,\"Rotated180\":1,\"RotationAngle\":270,"
        "\"NecessaryLights\":6,"
        "\"RFID_Presence\":1,\"CheckAuthenticity\":2,\"UVExp\":3,\"OVIExp\":4,"
        "\"AuthenticityNecessaryLights\":5,"
        "\"FDSIDList\":{\"dType\":1,\"dFormat\":2,\"dMRZ\":true,\"isDeprecated\":false,\"ICAOCode\":\"UTO\","
        "\"Count\":1,\"List\":[77]}}";
    struct Case {
        std::string text;
        uint32_t count;
        bool array;
    };
    // A count of 2 over one entry is kept, a count of 1 over two entries reads just the first, and
    // 4000000000 is cut to the single entry present. Without an array the count of 2 stays
    // although the pointer is null, so code walking the list has to check the pointer too.
    const Case cases[] = {
        {"{\"RecResult\":1,\"Count\":2,\"Candidates\":[" + candidate + "]}", 2, true},
        {"{\"RecResult\":1,\"Count\":1,\"Candidates\":[" + candidate + "," + candidate + "]}", 1, true},
        {"{\"RecResult\":1,\"Count\":4000000000,\"Candidates\":[" + candidate + "]}", 1, true},
        {"{\"RecResult\":1,\"Count\":2}", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        // Declared inside the loop, so each case starts from a zeroed list and releases it before
        // the next one.
        Owned<TCandidatesListContainer> list;
        ASSERT_TRUE(readText(c.text, *list.record));
        EXPECT_EQ(list.record->Count, c.count);
        EXPECT_EQ(valueOf(list.record->Candidates) != nullptr, c.array);
    }
    Owned<TCandidatesListContainer> list;
    ASSERT_TRUE(readText("{\"RecResult\":1,\"Count\":1,\"Candidates\":[" + candidate + "]}", *list.record));
    const std::string text = written(*list.record);
    EXPECT_NE(text.find(candidate), std::string::npos) << text;
    Owned<TCandidatesListContainer> back;
    ASSERT_TRUE(readText(text, *back.record));
    EXPECT_EQ(written(*back.record), text);
}

TEST(DocumentListJson, CountWithoutArrayReadsEmpty) {
    // Unlike the candidate list, which keeps its count when the array is missing, this list falls
    // back to 0.
    Owned<TListDocsInfo> missing;
    ASSERT_TRUE(readText("{\"Count\":3}", *missing.record));
    EXPECT_EQ(missing.record->Count, 0u);
    EXPECT_EQ(valueOf(missing.record->ArrayOfDocs), nullptr);

    Owned<TListDocsInfo> list;
    // Two documents are announced and one is given. The count stays 2, so the second record has to
    // exist for the writer to walk over it.
    ASSERT_TRUE(
        readText("{\"Count\":2,\"ArrayOfDocs\":[{\"DocName\":\"Utopia\",\"DocID\":4,\"DocTxtID\":\"UT\"}]}",
                 *list.record));
    EXPECT_EQ(list.record->Count, 2u);
    const std::string text = written(*list.record);
    Owned<TListDocsInfo> back;
    ASSERT_TRUE(readText(text, *back.record));
    EXPECT_EQ(written(*back.record), text);
}

TEST(DocumentListJson, MainDocumentChildren) {
    // The array is sized by the count of 3 and not by the one child given, so the two children
    // without an entry come out as zeroed records.
    Owned<TDocumentInfo> info;
    ASSERT_TRUE(readText("{\"ID\":5,\"ChildCount\":3,\"ChildDocumentsList\":[{\"ID\":1,\"Processed\":1}]}",
                         *info.record));
    EXPECT_EQ(info.record->ChildCount, 3u);
    EXPECT_EQ(written(*info.record),
              "{\"ID\":5,\"ChildCount\":3,\"ChildDocumentsList\":[{\"ID\":1,\"Processed\":1},{\"ID\":0,"
              "\"Processed\":0},"
              "{\"ID\":0,\"Processed\":0}]}");
    // A count with no array behind it must not be followed: the count is written as it stands and
    // the list comes out empty. The record owns nothing, so it needs no Delete.
    TDocumentInfo nothing{};
    nothing.ChildCount = 2;
    EXPECT_EQ(written(nothing), "{\"ID\":0,\"ChildCount\":2,\"ChildDocumentsList\":[]}");
}

TEST(DocumentDescriptionJson, TextsTypeAndFields) {
    TDocInfo info{};
    std::strcpy(info.m_pDocName, "Utopia passport");
    std::strcpy(info.m_DocTxtID, "UTO-P-2020");
    info.m_DocID = 12;
    // The document type is read but never written. It is set here to show that its key stays out
    // of the text; a type survives only when the input names it, as in the m_DocType 3 case
    // further down.
    info.m_DocType = 4;
    // The largest 32-bit value must come out as 4294967295; a writer treating the member as signed
    // would give -1.
    info.m_Reserved2 = 0xffffffffu;
    const std::string text = written(info);
    EXPECT_EQ(text.find("m_DocType"), std::string::npos);
    EXPECT_NE(text.find("\"m_Reserved2\":4294967295"), std::string::npos);
    TDocInfo back{};
    // The text carries no type, so the old 8 has to be cleared to 0 by the reader.
    back.m_DocType = 8;
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(back.m_DocType, 0);
    EXPECT_STREQ(back.m_DocTxtID, "UTO-P-2020");
    EXPECT_EQ(written(back), text);

    // A name of 300 characters does not fit and reads as empty, not shortened, and the failure
    // stays local: m_DocID after it is still read. The 255 characters below are kept whole.
    const std::string longName(300, 'n');
    TDocInfo tooLong{};
    ASSERT_TRUE(readText("{\"m_pDocName\":\"" + longName + "\",\"m_DocID\":1}", tooLong));
    EXPECT_STREQ(tooLong.m_pDocName, "");
    EXPECT_STREQ(tooLong.m_DocTxtID, "");
    EXPECT_EQ(tooLong.m_DocID, 1);
    TDocInfo fits{};
    ASSERT_TRUE(readText("{\"m_pDocName\":\"" + std::string(255, 'f') + "\",\"m_DocType\":3}", fits));
    EXPECT_EQ(std::strlen(fits.m_pDocName), 255u);
    EXPECT_EQ(fits.m_DocType, 3);

    struct Case {
        const char* text;
        int32_t count;
        bool array;
    };
    // Here the count never exceeds the entries present: 5 over one entry becomes 1, where the
    // candidate list would tolerate a small excess. A smaller count still wins, so 1 over two
    // entries stays 1. An empty or missing array gives 0 and a null pointer.
    const Case cases[] = {
        {"{\"m_nFields\":2,\"m_pFields\":[{\"m_type\":1},{\"m_type\":2}]}", 2, true},
        {"{\"m_nFields\":5,\"m_pFields\":[{\"m_type\":1}]}", 1, true},
        {"{\"m_nFields\":1,\"m_pFields\":[{\"m_type\":1},{\"m_type\":2}]}", 1, true},
        {"{\"m_nFields\":3,\"m_pFields\":[]}", 0, false},
        {"{\"m_nFields\":3}", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDocInfo read{};
        ASSERT_TRUE(readText(c.text, read));
        EXPECT_EQ(read.m_nFields, c.count);
        EXPECT_EQ(valueOf(read.m_pFields) != nullptr, c.array);
        TDocInfo copy{};
        // A count larger than the array would make this copy run past its end, which is why the
        // reader has to reconcile the two.
        common::container::Duplicate(&read, copy);  // walks m_nFields records
        // Releasing both records works only if the copy got a field array of its own; a shared
        // pointer would be freed twice.
        common::container::Delete(&copy);
        common::container::Delete(&read);
    }
}

TEST(FaceCandidatesJson, CountsAndRoundTrip) {
    CRectCandidats faces{};
    ASSERT_TRUE(
        readText("{\"Count\":2,\"CountFalseDetection\":1,\"Res\":[{\"LightType\":6,\"Probability\":80}],"
                 "\"Reserved1\":3}",
                 faces));
    // The announced 2 is lowered to the one face present, the same strict rule as for the document
    // description's fields.
    EXPECT_EQ(faces.Count, 1);
    EXPECT_EQ(faces.CountFalseDetection, 1);
    EXPECT_EQ(faces.Reserved1, 3);
    ASSERT_NE(valueOf(faces.Res), nullptr);
    const std::string text = written(faces);
    // Reading again releases the array the record holds.
    ASSERT_TRUE(readText(text, faces));
    EXPECT_EQ(written(faces), text);
    common::container::Delete(&faces);

    // With an empty array the count drops to 0 and nothing is allocated, so this record needs no
    // Delete.
    CRectCandidats none{};
    ASSERT_TRUE(readText("{\"Count\":2,\"Res\":[]}", none));
    EXPECT_EQ(none.Count, 0);
    EXPECT_EQ(valueOf(none.Res), nullptr);
}

TEST(GraphicsListJson, CountsAndNullArray) {
    TDocGraphicsInfo nullArray{};
    // The count is set but the array is null. The writer emits an empty list beside the count of
    // 2, and reading that text back allocates two zeroed records. The pair thus does not return to
    // its starting state: the null pointer becomes a real array.
    nullArray.nFields = 2;
    const std::string text = written(nullArray);
    EXPECT_EQ(text, "{\"nFields\":2,\"pArrayFields\":[]}");
    Owned<TDocGraphicsInfo> back;
    ASSERT_TRUE(readText(text, *back.record));
    EXPECT_EQ(back.record->nFields, 2u);
    const TDocGraphicField* const fields = back.record->pArrayFields;
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields[1].FieldType, 0);

    // With no count in the input it stays 0 although an array is allocated. The entry present does
    // not raise it.
    Owned<TDocGraphicsInfo> noCount;
    ASSERT_TRUE(readText("{\"pArrayFields\":[{\"FieldType\":201}]}", *noCount.record));
    EXPECT_EQ(noCount.record->nFields, 0u);
    EXPECT_NE(valueOf(noCount.record->pArrayFields), nullptr);

    // The largest 32-bit count is cut to the one entry in the array.
    Owned<TDocGraphicsInfo> huge;
    ASSERT_TRUE(readText("{\"nFields\":4294967295,\"pArrayFields\":[{\"FieldType\":201}]}", *huge.record));
    EXPECT_EQ(huge.record->nFields, 1u);

    // With no array there is nothing to reconcile against, so the 7 is kept beside a null pointer.
    Owned<TDocGraphicsInfo> noArray;
    ASSERT_TRUE(readText("{\"nFields\":7}", *noArray.record));
    EXPECT_EQ(noArray.record->nFields, 7u);
    EXPECT_EQ(valueOf(noArray.record->pArrayFields), nullptr);

    Owned<TOriginalRFIDGraphicsInfo> chip;
    // The count of 1 limits reading to the first entry; the empty second one is ignored.
    ASSERT_TRUE(readText("{\"nFields\":1,\"pArrayFields\":[{\"FieldType\":201,\"Buffer\":\"AAEC\"},{}]}",
                         *chip.record));
    EXPECT_EQ(chip.record->nFields, 1u);
    const TOriginalRFIDGraphics* const images = chip.record->pArrayFields;
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images[0].FieldType, 201);
}

TEST(CheckListsJson, AuthenticityNullEntriesAreSkipped) {
    auto* list = new TAuthenticityCheckList{};
    list->Count = 3;
    // The trailing parentheses null all three pointers, so slot 1 stays empty on purpose. The
    // slots and their array belong to the list once assigned, and the Delete below releases them
    // together with it.
    auto** slots = new TAuthenticityCheckResult*[3]();
    slots[0] = new TAuthenticityCheckResult{};
    slots[0]->Type = 1;
    slots[2] = new TAuthenticityCheckResult{};
    slots[2]->Type = 8;
    list->List = slots;
    const std::string text = written(*list);
    // The count is written as 3 although only two entries follow, because the null slot is skipped
    // without correcting the count.
    EXPECT_NE(text.find("\"Count\":3,\"List\":[{"), std::string::npos) << text;
    rapidjson::Document document = parse(text);
    EXPECT_EQ(document["List"].Size(), 2u);
    common::container::Delete(list);

    Owned<TAuthenticityCheckList> back;
    ASSERT_TRUE(readText(text, *back.record));
    EXPECT_EQ(back.record->Count, 3);
    TAuthenticityCheckResult** const read = back.record->List;
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read[0], nullptr);
    ASSERT_NE(read[1], nullptr);
    // Skipping closes the gap: the check of type 8 moves from slot 2 to slot 1, and the empty slot
    // ends up last. A slot's index is therefore not stable across a round trip, and readers of the
    // list must expect null slots within the count.
    EXPECT_EQ(read[2], nullptr);
    EXPECT_EQ(read[1]->Type, 8);

    struct Case {
        const char* text;
        int32_t count;
        bool slots;
    };
    // A negative count gives 0 and no slots, and 2000000000 is cut to the one entry. Without
    // "List" the 2 is kept beside a null pointer. A count of 0 still allocates a slot array,
    // though the entry is not counted.
    const Case cases[] = {
        {"{\"Count\":-2,\"List\":[{\"Type\":1}]}", 0, false},
        {"{\"Count\":2000000000,\"List\":[{\"Type\":1}]}", 1, true},
        {"{\"Count\":2}", 2, false},
        {"{\"Count\":0,\"List\":[{\"Type\":1}]}", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Owned<TAuthenticityCheckList> owned;
        ASSERT_TRUE(readText(c.text, *owned.record));
        EXPECT_EQ(owned.record->Count, c.count);
        EXPECT_EQ(valueOf(owned.record->List) != nullptr, c.slots);
    }
}

TEST(CheckListsJson, QualityNullEntriesAreWrittenAsNull) {
    auto* list = new TImageQualityCheckList{};
    list->Count = 2;
    list->result = 1;
    // Slot 0 is left null. This list writes it as null where the authenticity list would skip it,
    // so the later check keeps its index.
    auto** slots = new TImageQualityCheck*[2]();
    slots[1] = new TImageQualityCheck{};
    slots[1]->probability = 70;
    list->List = slots;
    const std::string text = written(*list);
    EXPECT_NE(text.find("\"Count\":2,\"result\":1,\"List\":[null,{"), std::string::npos) << text;
    common::container::Delete(list);

    Owned<TImageQualityCheckList> back;
    ASSERT_TRUE(readText(text, *back.record));
    EXPECT_EQ(back.record->Count, 2u);
    TImageQualityCheck** const read = back.record->List;
    ASSERT_NE(read, nullptr);
    // The null entry comes back as a zeroed record, not as a null slot. Writing the list again
    // therefore starts with an object, and the second text differs from the first.
    ASSERT_NE(read[0], nullptr);
    ASSERT_NE(read[1], nullptr);
    EXPECT_EQ(read[0]->probability, 0);
    EXPECT_EQ(read[1]->probability, 70);
    const std::string again = written(*back.record);
    EXPECT_NE(again.find("\"List\":[{"), std::string::npos) << again;

    // A value that cannot be read still gets the record's own count of empty slots.
    Owned<TImageQualityCheckList> unreadable;
    // The count set beforehand decides the number of slots. This reader also reports success for
    // an input that is no object, unlike the candidate reader, which refuses an empty one.
    unreadable.record->Count = 3;
    EXPECT_TRUE(readText("[]", *unreadable.record));
    EXPECT_EQ(unreadable.record->Count, 3u);
    TImageQualityCheck** const empty = unreadable.record->List;
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[2], nullptr);
    Owned<TImageQualityCheckList> huge;
    // With no "List" to bound it, this huge count becomes 0 instead of being kept, while the
    // result beside it is still read.
    EXPECT_TRUE(readText("{\"Count\":4000000000,\"result\":2}", *huge.record));
    EXPECT_EQ(huge.record->Count, 0u);
    EXPECT_EQ(huge.record->result, 2u);
}

}  // namespace

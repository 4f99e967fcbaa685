// Deep copy, release and coordinate scaling of whole containers and container lists: the
// payload kinds of the catalogue, every payload record (copied into a block of its own size and
// released exactly once, which the sanitizers check), the XML text and the list forms.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "common/container/container_copy.h"
#include "common/container/copy_test_support.h"
#include "common/container/records.h"
#include "common/container/records_copy.h"

namespace {

using namespace common::container;
using paravon::test::allocatedSize;
using paravon::test::allZero;
using paravon::test::expectBlockBytes;
using paravon::test::heapImage;
using paravon::test::heapText;
using paravon::test::value;

// Runs Duplicate, Clear, Delete and UpdateCoordinates on containers and lists put together by
// hand. Most tests give a container a heap payload, copy it, compare the copy, then clear both
// sides, so that a block shared by mistake is freed twice and a forgotten one leaks. Who owns a
// payload follows from result_type and, for several codes, from whether buf_length is zero. Where
// a payload is shared or dropped, the test frees it itself after both containers are cleared.
TResultContainer makeContainer(int32_t type, void* buffer, uint32_t bufLength) {
    TResultContainer container{};
    container.result_type = type;
    container.light = 6;
    container.buf_length = bufLength;
    container.buffer = buffer;
    container.list_idx = 2;
    container.page_idx = 1;
    return container;
}

// The parameter is a plain member copy that holds the caller's own pointers, so nothing is
// released here. The caller still has to clear both its source and the returned copy.
TResultContainer copyOf(TResultContainer source, unsigned int page = 1) {
    TResultContainer copy{};
    Duplicate(&source, page, copy);
    return copy;
}

// The block has exactly the size of the text and no terminating zero, so code that treats it as a
// C string reads past its end. It comes from new[] and needs delete[].
unsigned char* heapBytes(std::string const& bytes) {
    auto* block = new unsigned char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

TEST(ContainerCopy, CopiesMembersAndKeepsTheNoPageMark) {
    struct Case {
        char const* name;
        int32_t sourcePage;
        unsigned int page;
        int32_t expectedPage;
    };
    // In the last case the argument is 4294967295 as an unsigned number and has to arrive in the
    // signed page_idx as -1. The second case shows that the mark in the source wins over the
    // argument.
    Case const cases[] = {
        {"page taken from the argument", 1, 3, 3},
        {"255 marks no page and stays", 255, 3, 255},
        {"the argument may be -1", 0, static_cast<unsigned int>(-1), -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is made up and must not be followed. For code 76 the pointer itself is
        // copied, and no Clear is called on either container.
        TResultContainer source = makeContainer(76, reinterpret_cast<void*>(0x1234), 4);
        source.page_idx = c.sourcePage;
        // Bits at both ends of the value show that light is copied whole.
        source.light = 0x10000006;
        TResultContainer const copy = copyOf(source, c.page);
        EXPECT_EQ(copy.result_type, 76);
        EXPECT_EQ(copy.light, 0x10000006u);
        EXPECT_EQ(copy.list_idx, 2);
        EXPECT_EQ(copy.page_idx, c.expectedPage);
        EXPECT_EQ(copy.buf_length, 4u);
        EXPECT_EQ(value(copy.buffer), reinterpret_cast<void*>(0x1234));
    }
}

TEST(ContainerCopy, NullSourceLeavesTheTarget) {
    TResultContainer target = makeContainer(76, nullptr, 9);
    // The reference form hands back the target it was given, so the addresses are equal, and the
    // members keep their values.
    EXPECT_EQ(&Duplicate(nullptr, 3, target), &target);
    EXPECT_EQ(target.buf_length, 9u);

    // With a null source the pointer form neither frees nor replaces the target, so the test still
    // owns it and deletes it.
    auto* given = new TResultContainer{};
    EXPECT_EQ(Duplicate(nullptr, 3, given), given);
    Delete(given);
}

TEST(ContainerCopy, XmlTextIsCopiedUpToItsEnd) {
    struct Case {
        char const* name;
        char const* text;
        uint32_t xmlLength;
        char const* expected;  // null: no copy
    };
    // XML_length may hold an exposure far beyond a short text: the copy then gets a zero-filled
    // block of that length + 1 and the source is not read past its terminating zero.
    Case const cases[] = {
        {"text of XML_length bytes", "<a/>x", 5, "<a/>x"},
        {"length without text", nullptr, 5, nullptr},
        {"text without length", "<a/>", 0, nullptr},
        {"exposure longer than the text", "<a/>", 1000, "<a/>"},
    };
    // For the exposure of 1000 the copy's block has 1001 bytes: 4 of text, then 997 zeros. The
    // source block is far shorter, so copying by XML_length alone would read beyond it.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TResultContainer source = makeContainer(0, nullptr, 0);
        source.XML_buffer = c.text ? heapText(c.text) : nullptr;
        source.XML_length = c.xmlLength;
        TResultContainer copy = copyOf(source);
        // The length is copied even where no text is, so a copy can hold XML_length 5 with a null
        // XML_buffer. Code that reads the text has to test the pointer, not the length.
        EXPECT_EQ(copy.XML_length, c.xmlLength);
        char const* const copied = copy.XML_buffer;
        if (c.expected == nullptr) {
            EXPECT_EQ(copied, nullptr);
        } else {
            ASSERT_NE(copied, nullptr);
            EXPECT_NE(copied, value(source.XML_buffer));
            EXPECT_STREQ(copied, c.expected);
            expectBlockBytes(copied, c.xmlLength + 1);
            // Counts the terminating zero as well: with "<a/>x" and length 5 exactly one byte is
            // left to compare.
            std::vector<char> const zeros(c.xmlLength + 1 - std::strlen(c.expected), 0);
            EXPECT_EQ(std::memcmp(copied + std::strlen(c.expected), zeros.data(), zeros.size()), 0);
        }
        Clear(&copy);
        // In the case without a length the source still owns its text, so the release must go by
        // the pointer; going by XML_length would leak the block.
        Clear(&source);
    }
}

// Payload kinds whose buffer is a block, a word or nothing.
TEST(ContainerCopy, BlockAndWordPayloads) {
    // What the copy's buffer should be: the source's pointer unchanged, null, or a new block with
    // the bytes given in copied.
    enum class Expect { sameWord, nullBuffer, ownBytes };
    struct Case {
        char const* name;
        int32_t type;
        uint32_t bufLength;
        bool withBuffer;
        Expect expect;
        std::string copied;  // for ownBytes: the whole copied block
    };
    std::string const bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // enough for every case's buf_length
    using namespace std::string_literals;
    // The raw image codes are given lengths of 20 and 17 here and are copied as bytes. With code 1
    // and length 16, OwningRecordsCopyTheirBlocks has the buffer copied as a TRawImageContainer
    // instead. The s suffix keeps the zero at the end of the text literals, which a plain
    // conversion to std::string would drop. Code 4 passes because its buffer is null; with a
    // buffer it throws, as UnknownTypesThrowWithTheCode shows.
    Case const cases[] = {
        {"file bytes", 2, 5, true, Expect::ownBytes, "ABCDE"},
        {"file bytes without length share the word", 2, 0, true, Expect::sameWord, {}},
        {"file bytes without buffer", 2, 5, false, Expect::nullBuffer, {}},
        {"text bytes end in a zero", 25, 5, true, Expect::ownBytes, "ABCDE\0"s},
        {"unnamed code 110 is text bytes", 110, 3, true, Expect::ownBytes, "ABC\0"s},
        {"C string ignores buf_length", 73, 0, true, Expect::ownBytes, bytes + '\0'},
        {"word", 104, 8, true, Expect::sameWord, {}},
        {"none drops the buffer", 21, 7, true, Expect::nullBuffer, {}},
        {"unlisted without buffer", 4, 3, false, Expect::nullBuffer, {}},
        {"raw image holding file bytes", 1, 20, true, Expect::ownBytes, bytes.substr(0, 20)},
        {"uncropped raw image holding file bytes", 16, 17, true, Expect::ownBytes, bytes.substr(0, 17)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The C string case needs its terminating zero.
        void* const buffer =
            !c.withBuffer ? nullptr
                          : (c.type == 73 ? static_cast<void*>(heapText(bytes.c_str())) : heapBytes(bytes));
        TResultContainer source = makeContainer(c.type, buffer, c.bufLength);
        TResultContainer copy = copyOf(source);
        // buf_length is carried over as it is and need not match the new block: text of length 5
        // gets a block of 6 bytes, and a dropped buffer keeps its 7.
        EXPECT_EQ(copy.buf_length, c.bufLength);
        void* const copied = copy.buffer;
        switch (c.expect) {
            case Expect::sameWord:
                EXPECT_EQ(copied, buffer);
                break;
            case Expect::nullBuffer:
                EXPECT_EQ(copied, nullptr);
                break;
            case Expect::ownBytes:
                ASSERT_NE(copied, nullptr);
                EXPECT_NE(copied, buffer);
                expectBlockBytes(copied, c.copied.size());
                // Built with an explicit size, so zeros inside or at the end of the block are
                // compared too.
                EXPECT_EQ(std::string(static_cast<char const*>(copied), c.copied.size()), c.copied);
                break;
        }
        // Releasing both frees each block once; a shared word is freed by neither.
        Clear(&copy);
        Clear(&source);
        // Neither Clear has freed these buffers, because the word was shared or, for code 21, the
        // payload is not owned by the container. The test made them with new[] and frees them
        // here.
        if (c.withBuffer && c.expect != Expect::ownBytes) {
            delete[] static_cast<unsigned char*>(buffer);
        }
    }
}

TEST(ContainerCopy, JsonValues) {
    struct Case {
        char const* name;
        int32_t type;
        uint32_t bufLength;
        bool shared;
    };
    // The lengths 1 and 8 are not sizes of the value. What separates the cases is zero against
    // non-zero: with zero the copy takes the source's pointer.
    Case const cases[] = {
        {"a value of its own", 45, 1, false},
        {"process parameters", 51, 8, false},
        {"without length the value is shared and never freed", 63, 0, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* json = new Json::Value(Json::objectValue);
        (*json)["processParam"]["scenario"] = "Mrz";
        (*json)["list"].append(3);
        TResultContainer source = makeContainer(c.type, json, c.bufLength);
        TResultContainer copy = copyOf(source);
        auto* const copied = static_cast<Json::Value*>(value(copy.buffer));
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied == json, c.shared);
        // Compares the contents, nested members included, so a new but empty value would fail
        // here.
        EXPECT_EQ(*copied, *json);
        Clear(&copy);
        Clear(&source);
        if (c.shared) {
            delete json;
        }
    }
}

TEST(ContainerCopy, CandidateArrays) {
    // 100 bytes hold one candidate and 40 bytes that are not a whole one.
    auto* block = new unsigned char[100]();
    // Lays a candidate over the first 60 bytes of the block. 100 / 60 gives one whole record,
    // which leaves bytes 60 to 99 as the remainder.
    auto* candidate = reinterpret_cast<TOneCandidate*>(block);
    candidate->DocumentName = heapText("Passport");
    candidate->ID = 7;
    candidate->P = 0.75;
    // Marks the last byte of the remainder, so that the check for zeros below can tell a cleared
    // tail from a copied one.
    block[99] = 0xEE;
    TResultContainer source = makeContainer(89, block, 100);

    TResultContainer copy = copyOf(source);
    auto* const copied = static_cast<unsigned char*>(value(copy.buffer));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, block);
    // The copy keeps the full 100 bytes and is not cut down to the 60 of the whole record.
    expectBlockBytes(copied, 100);
    auto const* copiedCandidate = reinterpret_cast<TOneCandidate const*>(copied);
    EXPECT_EQ(copiedCandidate->ID, 7);
    EXPECT_EQ(value(copiedCandidate->P), 0.75);
    char const* const name = copiedCandidate->DocumentName;
    // The name inside the record is duplicated as well. With a shared pointer, the two Clear calls
    // below would free it twice.
    EXPECT_NE(name, value(candidate->DocumentName));
    EXPECT_STREQ(name, "Passport");
    EXPECT_TRUE(std::all_of(copied + 60, copied + 100, [](unsigned char byte) { return byte == 0; }));
    Clear(&copy);
    Clear(&source);

    // Without buf_length the word is shared, so neither container may free it (the source's
    // copy would otherwise be freed twice).
    auto* shared = new unsigned char[60]();
    TResultContainer unsized = makeContainer(89, shared, 0);
    TResultContainer sharedCopy = copyOf(unsized);
    EXPECT_EQ(value(sharedCopy.buffer), static_cast<void*>(shared));
    Clear(&sharedCopy);
    Clear(&unsized);
    delete[] shared;
}

TEST(ContainerCopy, UnknownTypesThrowWithTheCode) {
    struct Case {
        char const* name;
        int32_t type;
        char const* message;
    };
    Case const cases[] = {
        {"unnamed code", 4, "Unknown container type: 4"},
        {"holder address", 43, "Unknown container type: 43"},
        {"above the catalogue", 114, "Unknown container type: 114"},
        {"negative, as unsigned", -1, "Unknown container type: 4294967295"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer points to a variable on the stack, so a release that tried to free the
        // payload of an unknown type would show up at once.
        int word = 0;
        TResultContainer source = makeContainer(c.type, &word, 4);
        source.XML_buffer = heapText("<x/>");
        source.XML_length = 4;
        TResultContainer target{};
        // A marker that is no real address: it must still be there after the failed copy, and the
        // Clear below must not try to free it.
        target.buffer = reinterpret_cast<void*>(0x99);
        try {
            Duplicate(&source, 3, target);
            ADD_FAILURE() << "no exception";
        } catch (std::runtime_error const& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        // The members before the buffer are copied, the buffer word is left as it was.
        EXPECT_EQ(target.result_type, c.type);
        EXPECT_EQ(target.page_idx, 3);
        EXPECT_EQ(target.buf_length, 4u);
        EXPECT_EQ(value(target.buffer), reinterpret_cast<void*>(0x99));
        char const* const xml = target.XML_buffer;
        // The XML text was already copied when the exception came, so a caller that catches it
        // still has to clear the target.
        EXPECT_STREQ(xml, "<x/>");
        // An unlisted buffer is not freed by the release.
        Clear(&target);
        Clear(&source);

        // The pointer form changes nothing when the copy fails.
        auto* given = new TResultContainer(makeContainer(76, &word, 4));
        TResultContainer failing = makeContainer(c.type, &word, 4);
        // For the target to survive, the copy has to succeed before the old content is released.
        EXPECT_THROW(Duplicate(&failing, 0, given), std::runtime_error);
        EXPECT_EQ(given->result_type, 76);
        EXPECT_EQ(value(given->buffer), static_cast<void*>(&word));
        Delete(given);
    }
}

// Every payload record of the catalogue: the copy is a new block of the record's own size with
// the same bytes, and releasing source and copy frees each record and what it owns once.
struct RecordType {
    // Ties a catalogue entry to a C++ type: record is the key that the test looks up, size is what
    // the copied block must measure, and make creates an instance without the caller knowing its
    // type.
    PayloadRecord record;
    size_t size;
    void* (*make)();
};

template <class T>
void* newRecord() {
    // The parentheses matter: they zero the members of a plain record, so its pointers are null
    // and its counts 0. Without them Duplicate and Clear would follow random addresses.
    return new T();
}

template <class T>
constexpr RecordType recordType(PayloadRecord record) {
    return {record, sizeof(T), &newRecord<T>};
}

// The catalogue loop looks its records up here, so a new record in the catalogue needs a line in
// this table or the test fails with "no record type in the test table".
constexpr RecordType recordTypes[] = {
    recordType<CRectCandidats>(PayloadRecord::CRectCandidats),
    recordType<GetPointPosRequest>(PayloadRecord::GetPointPosRequest),
    recordType<POSITIONDOCUMENT>(PayloadRecord::POSITIONDOCUMENT),
    recordType<TAuthenticityCheckList>(PayloadRecord::TAuthenticityCheckList),
    recordType<TBindingResultsList>(PayloadRecord::TBindingResultsList),
    recordType<TBoundsResult>(PayloadRecord::TBoundsResult),
    recordType<TCandidatesListContainer>(PayloadRecord::TCandidatesListContainer),
    recordType<TDatabaseCheck>(PayloadRecord::TDatabaseCheck),
    recordType<TDeviceType>(PayloadRecord::TDeviceType),
    recordType<TDocBarCodeInfo>(PayloadRecord::TDocBarCodeInfo),
    recordType<TDocBinaryInfo>(PayloadRecord::TDocBinaryInfo),
    recordType<TDocGraphicsInfo>(PayloadRecord::TDocGraphicsInfo),
    recordType<TDocInfo>(PayloadRecord::TDocInfo),
    recordType<TDocMRZTestQuality>(PayloadRecord::TDocMRZTestQuality),
    recordType<TDocVisualExtendedInfo>(PayloadRecord::TDocVisualExtendedInfo),
    recordType<TDocumentInfo>(PayloadRecord::TDocumentInfo),
    recordType<TDwordArray>(PayloadRecord::TDwordArray),
    recordType<TFieldPosCorrectorResult>(PayloadRecord::TFieldPosCorrectorResult),
    recordType<TIdentResult>(PayloadRecord::TIdentResult),
    recordType<TImageQualityCheckList>(PayloadRecord::TImageQualityCheckList),
    recordType<TImagesResult>(PayloadRecord::TImagesResult),
    recordType<TLetterScreenParams>(PayloadRecord::TLetterScreenParams),
    recordType<TListDocsInfo>(PayloadRecord::TListDocsInfo),
    recordType<TListVerifiedFields>(PayloadRecord::TListVerifiedFields),
    recordType<TOneCandidate>(PayloadRecord::TOneCandidate),
    recordType<TOriginalRFIDGraphicsInfo>(PayloadRecord::TOriginalRFIDGraphicsInfo),
    recordType<TQuorvexDeviceProperties>(PayloadRecord::TQuorvexDeviceProperties),
    recordType<TRawImageContainer>(PayloadRecord::TRawImageContainer),
    recordType<TResultMRZDetector>(PayloadRecord::TResultMRZDetector),
    recordType<TSourceImagesInfo>(PayloadRecord::TSourceImagesInfo),
    recordType<TStatus>(PayloadRecord::TStatus),
    recordType<TTextResult>(PayloadRecord::TTextResult),
    recordType<_TRawCalibrateImages>(PayloadRecord::_TRawCalibrateImages),
    recordType<tagPOINT>(PayloadRecord::tagPOINT),
    recordType<tagRECT>(PayloadRecord::tagRECT),
    recordType<tagRECTF>(PayloadRecord::tagRECTF),
};

TEST(ContainerCopy, EveryPayloadRecordIsCopiedAndReleasedOnce) {
    for (ResultTypeInfo const& info : resultTypeCatalogue) {
        if (info.kind != PayloadKind::record) {
            continue;
        }
        SCOPED_TRACE("result type " + std::to_string(info.code));
        // Searches by record and not by result type, since several codes may carry the same
        // record.
        auto const* type = std::find_if(std::begin(recordTypes), std::end(recordTypes),
                                        [&info](RecordType const& t) { return t.record == info.record; });
        ASSERT_NE(type, std::end(recordTypes)) << "no record type in the test table";

        void* const record = type->make();
        // The length 8 is not the size of the record; the check below expects the block to follow
        // the record's type instead.
        TResultContainer source = makeContainer(info.code, record, 8);
        TResultContainer copy = copyOf(source);
        void* const copied = copy.buffer;
        // The list made here is all zeros and so has no result array. The copy's buffer stays
        // null, while Clear still has to free the source's record.
        if (info.record == PayloadRecord::TBindingResultsList) {
            // A binding list without its result array is not copied.
            EXPECT_EQ(copied, nullptr);
        } else {
            ASSERT_NE(copied, nullptr);
            EXPECT_NE(copied, record);
            expectBlockBytes(copied, type->size);
            // Records that own arrays may copy a missing one as an empty one; flat ones are
            // copied byte for byte.
            if (info.flat) {
                // Limited to flat records, because one that owns arrays may hold other pointers in
                // its copy than in its source.
                EXPECT_EQ(std::memcmp(copied, record, type->size), 0);
            }
        }
        Clear(&copy);
        Clear(&source);

        // A null payload stays null and releases nothing.
        TResultContainer empty = makeContainer(info.code, nullptr, 8);
        TResultContainer emptyCopy = copyOf(empty);
        EXPECT_EQ(value(emptyCopy.buffer), nullptr);
        Clear(&emptyCopy);
    }
}

// Records that own blocks, including those whose own Delete keeps the record for the container
// to free: the copy owns blocks of its own, and releasing both leaks and double-frees nothing.
TEST(ContainerCopy, OwningRecordsCopyTheirBlocks) {
    // The container takes over the image record and the blocks that heapImage allocated, so the
    // single Clear at the end has to free them all. Length 16 marks the buffer as a record, not as
    // file bytes.
    auto* image = new TRawImageContainer(heapImage(5, 3, 40));
    TResultContainer imageSource = makeContainer(1, image, 16);
    TResultContainer imageCopy = copyOf(imageSource);
    auto* const copiedImage = static_cast<TRawImageContainer*>(value(imageCopy.buffer));
    ASSERT_NE(copiedImage, nullptr);
    paravon::test::expectOwnImage(*copiedImage, *image);

    // Three levels are owned here: the record, its array of fields, and the text of a field. The
    // copy needs its own block at each level, so both the array pointer and the text are checked.
    auto* text = new TDocVisualExtendedInfo{1, new TDocVisualExtendedField[1]()};
    text->pArrayFields[0].Buf_Text = heapText("UTOPIA");
    text->pArrayFields[0].Buf_Length = 6;
    TResultContainer textSource = makeContainer(3, text, 12);
    TResultContainer textCopy = copyOf(textSource);
    auto* const copiedText = static_cast<TDocVisualExtendedInfo*>(value(textCopy.buffer));
    ASSERT_NE(copiedText, nullptr);
    TDocVisualExtendedField const* const copiedFields = copiedText->pArrayFields;
    ASSERT_NE(copiedFields, nullptr);
    EXPECT_NE(copiedFields, value(text->pArrayFields));
    char const* const copiedValue = copiedFields[0].Buf_Text;
    EXPECT_STREQ(copiedValue, "UTOPIA");

    auto* barcodes = new TDocBarCodeInfo{1, new TDocBarCodeField[1]()};
    barcodes->pArrayFields[0].bcFieldMask = heapText("^[0-9]+$");
    TResultContainer barcodeSource = makeContainer(5, barcodes, 12);
    TResultContainer barcodeCopy = copyOf(barcodeSource);
    auto* const copiedBarcodes = static_cast<TDocBarCodeInfo*>(value(barcodeCopy.buffer));
    ASSERT_NE(copiedBarcodes, nullptr);
    TDocBarCodeField const* const copiedBarcodeFields = copiedBarcodes->pArrayFields;
    ASSERT_NE(copiedBarcodeFields, nullptr);
    char const* const mask = copiedBarcodeFields[0].bcFieldMask;
    EXPECT_STREQ(mask, "^[0-9]+$");

    auto* candidate = new TOneCandidate{};
    candidate->DocumentName = heapText("Identity card");
    // Nests an image record, with blocks of its own, inside the candidate. Copying the preview
    // pointer alone would leave two owners for one image.
    candidate->preview = new TRawImageContainer(heapImage(2, 2, 1));
    TResultContainer candidateSource = makeContainer(9, candidate, 60);
    TResultContainer candidateCopy = copyOf(candidateSource);
    auto* const copiedCandidate = static_cast<TOneCandidate*>(value(candidateCopy.buffer));
    ASSERT_NE(copiedCandidate, nullptr);
    char const* const name = copiedCandidate->DocumentName;
    EXPECT_STREQ(name, "Identity card");
    TRawImageContainer const* const preview = copiedCandidate->preview;
    ASSERT_NE(preview, nullptr);
    paravon::test::expectOwnImage(*preview, *value(candidate->preview));

    // Each source is cleared before its copy, so a copy that still pointed into its source would
    // now free a block for the second time.
    for (TResultContainer* container : {&imageSource, &imageCopy, &textSource, &textCopy, &barcodeSource,
                                        &barcodeCopy, &candidateSource, &candidateCopy}) {
        Clear(container);
    }
}

TEST(ContainerRelease, ClearResetsAllButTheLight) {
    TResultContainer container = makeContainer(1, new TRawImageContainer(heapImage(4, 2, 9)), 16);
    container.XML_buffer = heapText("<image/>");
    container.XML_length = 8;
    EXPECT_EQ(Clear(&container), &container);

    // list_idx 2 and page_idx 1 set by makeContainer must be back at 0, as must the type, lengths
    // and pointers. The whole struct is compared, so a member added later is covered too.
    TResultContainer expected{};
    expected.light = 6;
    EXPECT_EQ(std::memcmp(&container, &expected, sizeof(container)), 0);
    // A second release finds nothing to free.
    Clear(&container);
    EXPECT_EQ(std::memcmp(&container, &expected, sizeof(container)), 0);

    // The cast picks the overload: Clear and Delete also take a TResultContainerList pointer, so a
    // bare nullptr would be ambiguous.
    EXPECT_EQ(Clear(static_cast<TResultContainer*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TResultContainer*>(nullptr)), nullptr);
}

TEST(ContainerCopy, PointerFormReplacesTheTarget) {
    TResultContainer source = makeContainer(2, heapBytes("bytes"), 5);
    // Gives the old target both a payload and an XML text, so that replacing it has two blocks to
    // free besides the container itself.
    auto* old = new TResultContainer(makeContainer(2, heapBytes("old"), 3));
    old->XML_buffer = heapText("<old/>");
    old->XML_length = 6;

    // The old target is released and freed (the sanitizers see it go).
    TResultContainer* copy = Duplicate(&source, 4, old);
    // From here on the returned pointer is the one to use, as old has been freed.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->page_idx, 4);
    // The size is given because a copy of file bytes has no terminating zero.
    EXPECT_EQ(std::string(static_cast<char const*>(value(copy->buffer)), 5), "bytes");
    EXPECT_EQ(Delete(copy), nullptr);
    Clear(&source);
}

TEST(ContainerListCopy, ShallowCopySharesPayloads) {
    // The records stand on the stack, so the source list must not be cleared: that would try to
    // free this array. Only their payloads are on the heap.
    TResultContainer records[2] = {makeContainer(2, heapBytes("one"), 3),
                                   makeContainer(25, heapBytes("two"), 3)};
    TResultContainerList source{2, records};

    TResultContainerList copy{};
    EXPECT_EQ(Duplicate(&source, &copy), &copy);
    ASSERT_EQ(copy.Count, 2u);
    TResultContainer const* const copied = copy.List;
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, records);
    expectBlockBytes(copied, 2 * sizeof(TResultContainer));
    // Equal bytes mean equal pointers, so after this call two lists refer to the same payloads.
    // The array is new, but each payload still allows for a single release.
    EXPECT_EQ(std::memcmp(copied, records, sizeof(records)), 0);

    // Into a list that is not empty: nothing changes.
    TResultContainer one{};
    // A target that already holds records is refused, not overwritten. The checks after the
    // exception show that its count and array are as before.
    TResultContainerList busy{1, &one};
    try {
        Duplicate(&source, &busy);
        ADD_FAILURE() << "no exception";
    } catch (std::invalid_argument const& error) {
        EXPECT_STREQ(error.what(),
                     "Can not Duplicate TResultContainerList to non empty TResultContainerList");
    }
    EXPECT_EQ(busy.Count, 1u);
    EXPECT_EQ(value(busy.List), &one);

    // A null source leaves even a filled target alone and does not throw; a null target gives null
    // back.
    EXPECT_EQ(Duplicate(nullptr, &busy), &busy);
    EXPECT_EQ(Duplicate(&source, nullptr), nullptr);

    // Exactly one of the two lists is released: the copy, which also frees the payloads.
    EXPECT_EQ(Clear(&copy), &copy);
    EXPECT_EQ(copy.Count, 0u);
    EXPECT_EQ(value(copy.List), nullptr);

    // A list with no records gets an empty array of its own.
    TResultContainerList none{0, nullptr};
    TResultContainerList* emptyCopy = new TResultContainerList{};
    Duplicate(&none, emptyCopy);
    EXPECT_EQ(emptyCopy->Count, 0u);
    // The copy of an empty list has a non-null array although the source had none, so a null test
    // on List does not tell whether a list is empty. Delete below has to free that array.
    EXPECT_NE(value(emptyCopy->List), nullptr);
    EXPECT_EQ(Delete(emptyCopy), nullptr);
}

TEST(ContainerListRelease, DeleteFreesContainersArrayAndList) {
    // The list and its array both come from the heap, as Delete frees them along with each
    // container's payload.
    auto* list = new TResultContainerList{2, new TResultContainer[2]()};
    list->List[0] = makeContainer(1, new TRawImageContainer(heapImage(3, 3, 7)), 16);
    // Has an XML text but no payload, so the text must be released even where the buffer is null.
    list->List[1] = makeContainer(36, nullptr, 0);
    list->List[1].XML_buffer = heapText("<text/>");
    list->List[1].XML_length = 7;
    EXPECT_EQ(Delete(list), nullptr);

    // A count without its array is released as empty.
    auto* unlisted = new TResultContainerList{3, nullptr};
    EXPECT_EQ(Delete(unlisted), nullptr);
    EXPECT_EQ(Clear(static_cast<TResultContainerList*>(nullptr)), nullptr);
}

TEST(ContainerScaling, ScalesOnlyThePositionedPayloads) {
    struct Case {
        char const* name;
        int32_t type;
        bool scaled;
    };
    // The same record is used under five codes, so the code decides whether it is scaled, not the
    // payload's type.
    Case const cases[] = {
        {"MRZ text fields", 3, true},
        {"visual text fields", 17, true},
        {"barcode text fields", 18, true},
        {"magnetic stripe text fields", 26, true},
        {"chip text fields keep origins", 102, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* info = new TDocVisualExtendedInfo{1, new TDocVisualExtendedField[1]()};
        info->pArrayFields[0].FieldRect = tagRECT{10, 20, 31, 41};
        TResultContainer container = makeContainer(c.type, info, 12);
        UpdateCoordinates(&container, 0.5f);
        tagRECT const rect = info->pArrayFields[0].FieldRect;
        // Halving 31 gives 15.5 and 41 gives 20.5; the expected 15 and 20 show that the fraction
        // is dropped, not rounded.
        tagRECT const expected = c.scaled ? tagRECT{5, 10, 15, 20} : tagRECT{10, 20, 31, 41};
        EXPECT_EQ(std::memcmp(&rect, &expected, sizeof(rect)), 0);
        Clear(&container);
    }

    // From here on each payload gets a single non-zero coordinate, enough to see whether its kind
    // is scaled. The containers below take ownership of these records.
    auto* quality = new TDocMRZTestQuality{};
    quality->StrCount = 1;
    quality->Strings[0].StringBorders = tagRECT{100, 0, 0, 0};
    auto* detector = new TResultMRZDetector{};
    detector->boundingQuadrangle[0] = 10.0f;
    auto* faces = new CRectCandidats{};
    faces->Count = 1;
    faces->Res = new ResultList[1]();
    faces->Res[0].FaceRect = tagRECT{0, 0, 0, 80};
    auto* bounds = new TBoundsResult{};
    bounds->Width = 1000;
    auto* barcodeBounds = new TBoundsResult{};
    barcodeBounds->Width = 1000;
    auto* corners = new POSITIONDOCUMENT{};
    corners->area = 1000.0f;

    // Codes 85 and 62 carry the same TBoundsResult with the same width, yet the checks expect 500
    // for the first and 1000 for the second. The last entry has a scaled code and no payload,
    // which UpdateCoordinates has to accept.
    TResultContainer containers[] = {
        makeContainer(7, quality, 8),  makeContainer(87, detector, 8),      makeContainer(97, faces, 8),
        makeContainer(85, bounds, 8),  makeContainer(62, barcodeBounds, 8), makeContainer(86, corners, 8),
        makeContainer(85, nullptr, 8),
    };
    for (TResultContainer& container : containers) {
        UpdateCoordinates(&container, 0.5f);
    }
    UpdateCoordinates(static_cast<TResultContainer*>(nullptr), 0.5f);
    EXPECT_EQ(quality->Strings[0].StringBorders.left, 50);
    EXPECT_EQ(detector->boundingQuadrangle[0], 5.0f);
    EXPECT_EQ(faces->Res[0].FaceRect.bottom, 40);
    EXPECT_EQ(bounds->Width, 500);
    EXPECT_EQ(barcodeBounds->Width, 1000);
    // Code 86 is left as it is, so its area stays at 1000.
    EXPECT_EQ(corners->area, 1000.0f);
    for (TResultContainer& container : containers) {
        // Frees the payloads made above, so the raw pointers to them must not be used after this
        // loop.
        Clear(&container);
    }
}

}  // namespace

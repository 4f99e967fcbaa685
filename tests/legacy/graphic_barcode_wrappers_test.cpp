// The graphic and barcode wrappers: fields that own their images, modules and masks, lists that
// grow by doubling (keeping every field's image and rectangle), assignment, module merges and
// the guards of rectangles and module indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/fields/field_types.h"
#include "legacy/doc_barcode_info.h"
#include "legacy/doc_graphic_info.h"

namespace {

// Packed records hold pointers at unaligned offsets: tests read copies of them.
template <class T>
T* ptr(T* pointer) {
    // The parameter is taken by value, so passing a packed member copies the pointer first. The
    // EXPECT macros take their arguments by const reference, which must not be bound to an
    // unaligned member.
    return pointer;
}

// A 2 x 2 grey image whose pixels start with `first`.
RawImageContainer greyImage(unsigned char first) {
    RawImageContainer image;
    // The code relies on a default-constructed container already having a header, which is filled
    // in place here. FreeReleasesAHeaderWithoutPixels depends on the same state.
    tagBITMAPINFOHEADER& h = image.header->bmiHeader;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 8;
    // Bitmap rows are padded to a multiple of four bytes: two 8-bit pixels take 4 bytes per row,
    // and two rows make 8.
    h.biSizeImage = 8;
    unsigned char pixels[8] = {first, 2, 0, 0, 3, 4, 0, 0};
    // The pixels live on this function's stack, so the returned image is usable only because
    // load() copies them. The header passed in is the container's own.
    image.load(image.header, pixels);
    return image;
}

TEST(GraphicWrappers, FieldLoadsTypeNameAndImage) {
    RawImageContainer image = greyImage(7);
    CDocGraphicField field;
    // A load that copied something returns 0; the null source further down returns 1.
    EXPECT_EQ(field.load(&image, 201), 0);
    EXPECT_EQ(field.type(), 201);
    TDocGraphicField named{};
    common::field::setFieldType(named, static_cast<eGraphicFieldType>(201));
    EXPECT_STREQ(field.name(), named.FieldName);
    TRawImageContainer const* own = field.image();
    ASSERT_NE(ptr(own->bmi), nullptr);
    EXPECT_NE(static_cast<void*>(ptr(own->bmi)), static_cast<void*>(image.header)) << "a copy";
    EXPECT_EQ(ptr(own->bits)[0], 7);
    EXPECT_EQ(ptr(own->bmi)->bmiHeader.biWidth, 2);

    EXPECT_EQ(field.load(static_cast<RawImageContainer const*>(nullptr), 5), 1);
    EXPECT_EQ(field.type(), 201) << "type unchanged when there is nothing to copy";

    // The two fields get different rectangles on purpose: after the assignment `other` must show
    // the type and pixels of `field` but still its own left of 9. Copying whole lists behaves
    // differently, see AssignmentCopiesEveryField.
    field.setRect(tagRECT{1, 2, 3, 4});
    CDocGraphicField other;
    other.setRect(tagRECT{9, 9, 9, 9});
    other = field;
    EXPECT_EQ(other.type(), 201);
    EXPECT_EQ(ptr(other.image()->bits)[0], 7);
    EXPECT_EQ(other.rect().left, 9) << "the field-level copy keeps its own rectangle";
    // An assignment that released the target's image before reading the source would lose the
    // pixels here, as both are the same object.
    other = other;
    EXPECT_EQ(ptr(other.image()->bits)[0], 7) << "assigning a field to itself changes nothing";

    other.free();
    // image() still returns a usable record after free(); only the two pointers inside it are
    // null.
    EXPECT_EQ(ptr(other.image()->bmi), nullptr);
    EXPECT_EQ(ptr(other.image()->bits), nullptr);
}

TEST(GraphicWrappers, FreeReleasesAHeaderWithoutPixels) {
    RawImageContainer image;  // a header and no pixels
    CDocGraphicField field;
    // An image without pixels is no error: the header is copied, the pixel pointer stays null and
    // the result is 0.
    ASSERT_EQ(field.load(&image, 3), 0);
    EXPECT_NE(ptr(field.image()->bmi), nullptr);
    EXPECT_EQ(ptr(field.image()->bits), nullptr);
    field.free();  // the leak checker would report a header left behind
    EXPECT_EQ(ptr(field.image()->bmi), nullptr);
}

TEST(GraphicWrappers, ListGrowsAndKeepsImagesAndRectangles) {
    CDocGraphicInfo list;
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
    // Capacity after each add(): the first takes it from 0 to 1, the second doubles it to 2, and
    // the third finds both slots used and doubles it to 4.
    const int expectedCapacity[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        RawImageContainer image = greyImage(static_cast<unsigned char>(10 + i));
        CDocGraphicField* slot = list.add();
        // The slot is filled completely before the next add(), because growth may move the fields.
        // The later loop fetches each field again by index instead of keeping these pointers.
        ASSERT_NE(slot, nullptr);
        ASSERT_EQ(slot->load(&image, 200 + i), 0);
        slot->setRect(tagRECT{i, i + 1, i + 2, i + 3});
        EXPECT_EQ(list.capacity(), expectedCapacity[i]);
        EXPECT_EQ(list.count(), i + 1);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CDocGraphicField* f = list.field(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->type(), 200 + i);
        EXPECT_EQ(ptr(f->image()->bits)[0], 10 + i);
        // Growing no longer zeroes the rectangles of the earlier fields: callers fill them after add().
        EXPECT_EQ(f->rect().left, i);
        EXPECT_EQ(f->rect().bottom, i + 3);
    }
    // The index is checked against the count and not the capacity: there is room for four fields
    // here, but only 0 to 2 are in use, so 3 gives null.
    EXPECT_EQ(list.field(3), nullptr);
    EXPECT_EQ(list.field(-1), nullptr);
    // The search returns the stored field itself and not a copy: type 201 was given to the field
    // at i = 1, so both calls must yield the same address.
    EXPECT_EQ(list.find(static_cast<eGraphicFieldType>(201)), list.field(1));
    EXPECT_EQ(list.find(static_cast<eGraphicFieldType>(999)), nullptr);

    // Reserving less than the current count shrinks the list: of three fields the last is dropped,
    // count and capacity both become 2, and the image of field 1 (10 + 1 = 11) survives the move.
    ASSERT_EQ(list.reserve(2), 0);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.capacity(), 2);
    EXPECT_EQ(ptr(list.field(1)->image()->bits)[0], 11);

    // A reset only sets the count back; the two slots stay allocated for later use.
    EXPECT_EQ(list.reset(), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 2);
}

TEST(GraphicWrappers, AssignmentCopiesEveryField) {
    CDocGraphicInfo source;
    for (int i = 0; i < 2; ++i) {
        RawImageContainer image = greyImage(static_cast<unsigned char>(50 + i));
        CDocGraphicField* slot = source.add();
        slot->load(&image, 300 + i);
        slot->setRect(tagRECT{5, 6, 7, 8 + i});
    }
    // The target starts with more fields (three) than the source (two) and with an image in the
    // first, so the assignment has to replace old content and lower the count, not just fill an
    // empty list.
    CDocGraphicInfo target;
    RawImageContainer old = greyImage(1);
    target.add()->load(&old, 1);
    target.add();
    target.add();
    target = source;
    ASSERT_EQ(target.count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.field(i)->type(), 300 + i);
        EXPECT_STREQ(target.field(i)->name(), source.field(i)->name());
        EXPECT_EQ(ptr(target.field(i)->image()->bits)[0], 50 + i);
        // Equal bytes at different addresses: each list owns its pixels, so destroying one leaves
        // the other intact.
        EXPECT_NE(ptr(target.field(i)->image()->bits), ptr(source.field(i)->image()->bits));
        // The list copy carries the rectangles as well.
        EXPECT_EQ(target.field(i)->rect().bottom, 8 + i);
    }
    target = target;
    EXPECT_EQ(target.count(), 2) << "assigning a list to itself changes nothing";
    CDocGraphicInfo empty;
    // An empty source also empties the target; it is not treated as nothing to do.
    target = empty;
    EXPECT_EQ(target.count(), 0);
}

// A field with modules of the given texts.
void giveModules(CDocBarCodeInfo& list, std::vector<std::string> const& texts) {
    CDocBarCodeField* field = list.add();
    CDocBarCodeField source;
    // The assignment goes through the record base, so every record member starts at zero and only
    // the module members and the type are set below.
    static_cast<TDocBarCodeField&>(source) = TDocBarCodeField{};
    std::vector<TIP_DECODE_MODULE> modules(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        // The length is the text's size without a terminating zero. The data pointer aims straight
        // into the caller's string, and the const_cast is needed only because mData is not const.
        modules[i].mLength = static_cast<int32_t>(texts[i].size());
        modules[i].mData = reinterpret_cast<unsigned char*>(const_cast<char*>(texts[i].data()));
    }
    source.bcCountModule = static_cast<int32_t>(texts.size());
    source.bcDataModule = modules.data();
    source.bcType_DECODE = 9;
    // The load has to copy the bytes: callers pass temporary texts that are gone once this
    // function has returned, while the tests read the modules afterwards.
    field->load(source);
    // The modules belong to the caller, not to `source`.
    source.bcDataModule = nullptr;
    source.bcCountModule = 0;
}

std::string bytes(std::vector<uint8_t> const& data) {
    return std::string(data.begin(), data.end());
}

TEST(BarcodeWrappers, ModulesMasksAndRectangles) {
    CDocBarCodeInfo list;
    giveModules(list, {"abc", "defg"});
    CDocBarCodeField* field = list[0];
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getType(), 9);
    // The vector starts with stale bytes to show that getData() replaces its contents instead of
    // appending: "abc" and "defg" give exactly "abcdefg".
    std::vector<uint8_t> out{1, 2};
    EXPECT_EQ(field->getData(out), 0);
    EXPECT_EQ(bytes(out), "abcdefg");
    EXPECT_EQ(field->getModuleData(out, 1), 0);
    EXPECT_EQ(bytes(out), "defg");
    // With two modules the valid indexes are 0 and 1. A wrong index returns 1 and also empties the
    // vector, so no bytes of the previous call are left in it.
    EXPECT_EQ(field->getModuleData(out, 2), 1);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(field->getModuleData(out, -1), 1);

    // Source and target are the same field, so the bytes must be gathered before the old modules
    // are released. Lengths 3 and 4 become one module of 7.
    EXPECT_EQ(field->loadDecodeResult(field), 0) << "merging a field's own modules";
    EXPECT_EQ(field->bcCountModule, 1);
    EXPECT_EQ(ptr(field->bcDataModule)[0].mLength, 7);
    field->getModuleData(out, 0);
    EXPECT_EQ(bytes(out), "abcdefg") << "the first three bytes from module 0";

    std::string five = "abcde";
    // Loading a text replaces all modules by a single one of type 0, whose length of 5 counts no
    // terminator.
    EXPECT_EQ(field->load(five), 0);
    EXPECT_EQ(field->bcCountModule, 1);
    EXPECT_EQ(ptr(field->bcDataModule)[0].mLength, 5);
    EXPECT_EQ(ptr(field->bcDataModule)[0].mType, 0);

    // Coordinates run from 0 to 100000, both included: 100000 is accepted while 100001 and -1 give
    // -1.
    struct RectCase {
        tagRECT r;
        int result;
    } const rects[] = {{{0, 0, 100000, 100000}, 0},
                       {{10, 20, 30, 40}, 0},
                       {{0, 0, 100001, 5}, -1},
                       {{-1, 0, 5, 5}, -1},
                       {{0, 0, 5, -1}, -1}};
    for (RectCase const& c : rects) {
        SCOPED_TRACE(c.r.right);
        // The rectangle is copied before the call so that a refused one can be shown to leave the
        // stored value untouched.
        const tagRECT before = field->bcROI_DETECT;
        EXPECT_EQ(field->setRect(c.r), c.result);
        const tagRECT after = field->bcROI_DETECT;
        const tagRECT expected = c.result == 0 ? c.r : before;
        EXPECT_EQ(std::memcmp(&after, &expected, sizeof(tagRECT)), 0);
    }

    field->setMask("DD.MM");
    EXPECT_STREQ(ptr(field->bcFieldMask), "DD.MM");
    // An empty mask is stored as an empty string, not as null: EXPECT_STREQ tells the two apart.
    field->setMask("");
    EXPECT_STREQ(ptr(field->bcFieldMask), "");
}

TEST(BarcodeWrappers, MergeRefusesTooMuchOrNothing) {
    CDocBarCodeInfo list;
    giveModules(list, {"xy"});
    CDocBarCodeField* field = list[0];
    TDocBarCodeField big{};
    // The limit applies to the sum of the lengths: 5000 + 5001 = 10001 is refused, while 5000 +
    // 5000 = 10000 below is just accepted.
    std::vector<unsigned char> a(5000, 'a');
    std::vector<unsigned char> b(5001, 'b');
    TIP_DECODE_MODULE modules[2] = {};
    modules[0].mLength = 5000;
    modules[0].mData = a.data();
    modules[1].mLength = 5001;
    modules[1].mData = b.data();
    big.bcCountModule = 2;
    big.bcDataModule = modules;
    EXPECT_EQ(field->loadDecodeResult(&big), -1);
    // The refusal comes after the old modules are gone: the field held "xy" and now has none.
    // Callers cannot count on their earlier data after this -1.
    EXPECT_EQ(field->bcCountModule, 0) << "left without modules";
    EXPECT_EQ(ptr(field->bcDataModule), nullptr);

    modules[1].mLength = 5000;
    EXPECT_EQ(field->loadDecodeResult(&big), 0);
    EXPECT_EQ(ptr(field->bcDataModule)[0].mLength, 10000);
    // A source without modules is refused before anything is released, so the merged module of
    // 10000 bytes stays. The same code -1 therefore leaves two different states.
    TDocBarCodeField none{};
    EXPECT_EQ(field->loadDecodeResult(&none), -1);
    EXPECT_EQ(field->bcCountModule, 1) << "no modules to merge: nothing released";
    EXPECT_EQ(field->loadDecodeResult(nullptr), -1);
}

TEST(BarcodeWrappers, ListGrowthMovesFieldsAndCopiesAreDeep) {
    CDocBarCodeInfo list;
    const uint64_t capacities[] = {1, 2, 4, 4};
    for (int i = 0; i < 4; ++i) {
        // The texts are "a", "bb", "ccc" and "dddd", so both length and letter reveal a field that
        // was mixed up when the list grew. The fourth add() fits into the capacity of 4.
        giveModules(list, {std::string(static_cast<size_t>(i + 1), static_cast<char>('a' + i))});
        list[static_cast<size_t>(i)]->setRect(tagRECT{i, i, i + 1, i + 1});
        EXPECT_EQ(list.capacity(), capacities[i]);
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        list[static_cast<size_t>(i)]->getData(out);
        EXPECT_EQ(bytes(out), std::string(static_cast<size_t>(i + 1), static_cast<char>('a' + i)));
        EXPECT_EQ(list[static_cast<size_t>(i)]->bcROI_DETECT.right, i + 1);
    }
    EXPECT_EQ(list[4], nullptr);

    // The copy is taken while field 2 holds "ccc"; field 2 is then overwritten with "a" from field
    // 0. Shared buffers would make the copy change or dangle.
    CDocBarCodeField copy(*list[2]);
    list[2]->load(*list[0]);
    list[2]->getData(out);
    EXPECT_EQ(bytes(out), "a");
    copy.getData(out);
    EXPECT_EQ(bytes(out), "ccc") << "the copy has buffers of its own";
    copy.load(copy);
    copy.getData(out);
    EXPECT_EQ(bytes(out), "ccc") << "loading a field from itself changes nothing";

    // Shrinking from four fields to two drops the last two, along with their buffers.
    ASSERT_EQ(list.reserve(2), 0);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.capacity(), 2u);
    list.reset();
    EXPECT_EQ(list.count(), 0);
    giveModules(list, {"again"});  // the slot's old buffers are released, not leaked
    list[0]->getData(out);
    EXPECT_EQ(bytes(out), "again");
    // After the reset the count is 0, but slot 0 still holds the buffers of "again". free() must
    // release those too, so it cannot go by the count alone.
    list.reset();
    list.free();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0u);
    EXPECT_EQ(ptr(list.pArrayFields), nullptr);
}

TEST(BarcodeWrappers, ReadViewOfALibraryList) {
    // The records belong to the test and sit on its stack: the view is pointed at them by hand,
    // reads them in place and must not release them.
    TDocBarCodeField fields[2] = {};
    fields[1].bcType_DECODE = 17;
    CDocBarCodeInfoR view;
    view.nFields = 2;
    view.pArrayFields = fields;
    EXPECT_EQ(view.count(), 2);
    ASSERT_NE(view[1], nullptr);
    EXPECT_EQ(view[1]->getType(), 17);
    // Index 2 equals nFields, so the view gives null instead of reading past the array.
    EXPECT_EQ(view[2], nullptr);
}

}  // namespace

// Seal lookups over result lists: the first decoded module of each barcode field, every barcode
// result of a holder, and the seal records among the items of a chip binary-data result.
#include "rclhelp/chip/vds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"
#include "support/result_records.h"

namespace {

using common::container::RclHolder;

// Modules and fields over bytes the test keeps.
struct Barcodes {
    // Modules and fields point into these vectors, so the object must stay alive and unchanged
    // while the info is in use; another addField calls for another finish.
    std::vector<std::vector<unsigned char>> data;
    std::vector<std::vector<TIP_DECODE_MODULE>> modules;
    std::vector<TDocBarCodeField> fields;
    TDocBarCodeInfo info{};

    // One field whose modules carry the given contents.
    void addField(std::vector<std::vector<unsigned char>> const& contents) {
        // Only lengths are set here. The data pointers wait for finish, when no further push_back
        // can move the storage they refer to.
        std::vector<TIP_DECODE_MODULE> fieldModules;
        for (auto const& bytes : contents) {
            data.push_back(bytes);
            TIP_DECODE_MODULE module{};
            module.mLength = static_cast<int32_t>(bytes.size());
            fieldModules.push_back(module);
        }
        modules.push_back(fieldModules);
    }

    // Rebuilds the field array and links each level to the one below. It may be called again on
    // the same object, as the holder test does, and returns the same info address with the same
    // contents.
    TDocBarCodeInfo* finish() {
        // The index runs on across fields because data is one flat list in the order of addField.
        // With fields {kPlain} and {kSeal, kPlain}, the first field takes entry 0 and the second
        // takes entries 1 and 2. A field without modules uses up no entry.
        size_t next = 0;
        fields.assign(modules.size(), TDocBarCodeField{});
        for (size_t f = 0; f < modules.size(); ++f) {
            for (auto& module : modules[f]) {
                module.mData = data[next].empty() ? nullptr : data[next].data();
                ++next;
            }
            fields[f].bcCountModule = static_cast<int32_t>(modules[f].size());
            // A field without modules gets a null array next to its zero count, which gives the
            // tests a field that must be skipped rather than read.
            fields[f].bcDataModule = modules[f].empty() ? nullptr : modules[f].data();
        }
        info.nFields = static_cast<uint32_t>(fields.size());
        info.pArrayFields = fields.empty() ? nullptr : fields.data();
        return &info;
    }
};

// The first two bytes are what counts: OneModule expects a match with a length of just 2.
std::vector<unsigned char> const kSeal{0xDC, 0x03, 0x5A, 0x5A};
std::vector<unsigned char> const kPlain{'H', 'E', 'L', 'L', 'O'};

// Differs from kSeal in its second byte. The holder test expects such content to fail the seal
// check and yet ask for a signature check.
std::vector<unsigned char> signedContent() {
    std::vector<unsigned char> bytes(24, 0x41);
    bytes[0] = 0xDC;
    bytes[1] = 0x04;
    return bytes;
}

TEST(RclhelpVds, OneModule) {
    std::vector<unsigned char> seal = kSeal;
    TIP_DECODE_MODULE module{};
    // The cast picks the overload: isVds also takes a barcode info pointer, so a bare nullptr
    // would be ambiguous.
    EXPECT_FALSE(rclhelp::vds::isVds(static_cast<TIP_DECODE_MODULE const*>(nullptr)));
    EXPECT_FALSE(rclhelp::vds::isVds(&module));  // no data
    module.mData = seal.data();
    EXPECT_FALSE(rclhelp::vds::isVds(&module));  // no length
    module.mLength = 2;
    EXPECT_TRUE(rclhelp::vds::isVds(&module));
    // The length field is signed. Converted to unsigned without a check, -4 would become a huge
    // size and pass a minimum-length test.
    module.mLength = -4;
    EXPECT_FALSE(rclhelp::vds::isVds(&module));
}

TEST(RclhelpVds, FirstModuleOfEachField) {
    EXPECT_FALSE(rclhelp::vds::isVds(static_cast<TDocBarCodeInfo const*>(nullptr)));
    {
        Barcodes none;
        EXPECT_FALSE(rclhelp::vds::isVds(none.finish()));
    }
    {
        Barcodes secondModule;
        // A seal behind a plain first module does not count, while in the next block a seal that
        // leads the second field does.
        secondModule.addField({kPlain, kSeal});
        EXPECT_FALSE(rclhelp::vds::isVds(secondModule.finish()));
    }
    {
        Barcodes secondField;
        secondField.addField({kPlain});
        secondField.addField({kSeal, kPlain});
        TDocBarCodeInfo* info = secondField.finish();
        EXPECT_TRUE(rclhelp::vds::isVds(info));
        // A count that claims fields without an array reads as none.
        info->pArrayFields = nullptr;
        EXPECT_FALSE(rclhelp::vds::isVds(info));
    }
    {
        Barcodes emptyFirst;
        // One module with null data and zero length, then a field with no modules at all: the
        // search has to pass both and still reach the third field.
        emptyFirst.addField({{}});
        emptyFirst.addField({});
        emptyFirst.addField({kSeal});
        EXPECT_TRUE(rclhelp::vds::isVds(emptyFirst.finish()));
    }
}

TEST(RclhelpVds, HolderBarcodeResults) {
    // The records below store pointers into these three objects, so they are declared first and
    // outlive every case.
    Barcodes plain;
    plain.addField({kPlain});
    Barcodes sealed;
    sealed.addField({kPlain});
    sealed.addField({kSeal});
    Barcodes signedOnly;
    signedOnly.addField({signedContent()});

    struct Case {
        char const* name;
        std::vector<TResultContainer> records;
        bool seal;
        bool signatureCheck;
    };
    // The last two cases guard the order of checks: the type has to be tested before a payload is
    // read as barcode info, and a barcode record may carry no payload.
    Case const cases[] = {
        {"empty holder", {}, false, false},
        {"plain barcode",
         {paravon_test::resultRecord(ZAVO_ResultType_BarCodes, plain.finish())},
         false,
         false},
        {"seal in the second result",
         {paravon_test::resultRecord(ZAVO_ResultType_BarCodes, plain.finish()),
          paravon_test::resultRecord(ZAVO_ResultType_BarCodes, sealed.finish())},
         true,
         false},
        {"signed content",
         {paravon_test::resultRecord(ZAVO_ResultType_BarCodes, signedOnly.finish())},
         false,
         true},
        {"seal bytes under another result type",
         {paravon_test::resultRecord(ZAVO_ResultType_Graphics, sealed.finish())},
         false,
         false},
        {"null payload", {paravon_test::resultRecord(ZAVO_ResultType_BarCodes, nullptr)}, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, so the holder is given a mutable copy. Declared before the holder,
        // the copy is destroyed after it.
        std::vector<TResultContainer> records = c.records;
        RclHolder holder;
        holder.addNoCopy(records);
        EXPECT_EQ(rclhelp::vds::isVds(holder), c.seal);
        EXPECT_EQ(rclhelp::vds::needBarcodeSignatureCheck(holder), c.signatureCheck);
    }
}

TEST(RclhelpVds, SealRecordsAmongBinaryItems) {
    // Results are compared by address, so the zeroed contents do not matter; a match must return
    // the item's own buffer.
    alignas(8) unsigned char vds[352] = {};
    alignas(8) unsigned char vdsNc[372] = {};
    alignas(8) unsigned char wrongLength[400] = {};
    std::vector<TBinaryData> items(4);
    items[0].FieldType = rclhelp::vds::kVdsFieldType;
    items[0].Buf_Length = 400;  // a seal type with the wrong length is not taken
    items[0].Buffer = wrongLength;
    items[1].FieldType = rclhelp::vds::kVdsNcFieldType;
    items[1].Buf_Length = rclhelp::vds::kVdsNcLength;
    items[1].Buffer = vdsNc;
    items[2].FieldType = rclhelp::vds::kVdsFieldType;
    items[2].Buf_Length = rclhelp::vds::kVdsLength;
    items[2].Buffer = vds;
    // Type and length both match here, so a search that kept the last hit would return wrongLength
    // instead of vds.
    items[3] = items[2];
    items[3].Buffer = wrongLength;  // only the first match counts

    TDocBinaryInfo info{static_cast<int32_t>(items.size()), items.data()};
    EXPECT_EQ(static_cast<void*>(rclhelp::vds::findVds(info)), static_cast<void*>(vds));
    EXPECT_EQ(static_cast<void*>(rclhelp::vds::findVdsNc(info)), static_cast<void*>(vdsNc));

    // A count of 1 hides the matching items 1 and 2, which proves that the search stops at the
    // count.
    TDocBinaryInfo wrongOnly{1, items.data()};
    EXPECT_EQ(rclhelp::vds::findVds(wrongOnly), nullptr);
    EXPECT_EQ(rclhelp::vds::findVdsNc(wrongOnly), nullptr);
    // Null array with a positive count, then a valid array with zero and negative counts: each
    // must give null without reading an item.
    EXPECT_EQ(rclhelp::vds::findVds(TDocBinaryInfo{4, nullptr}), nullptr);
    EXPECT_EQ(rclhelp::vds::findVds(TDocBinaryInfo{0, items.data()}), nullptr);
    EXPECT_EQ(rclhelp::vds::findVdsNc(TDocBinaryInfo{-1, items.data()}), nullptr);
}

}  // namespace

// Seal and signed-barcode tests over raw barcode bytes: the binary seal header (0xDC and the
// version byte), the JSON form of non-constrained seals, the signed-text forms, and barcodes of
// other kinds (a driving-licence PDF417 text, a boarding pass) that must be neither.
#include "common/document/visible_seal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings/base64.h"

namespace {

// The braces pick the iterator-range constructor, since string iterators do not convert to
// unsigned char. The bytes are copied one for one, control characters included.
std::vector<unsigned char> bytesOf(std::string const& text) {
    return {text.begin(), text.end()};
}

// Builds length bytes of filler 0x5A and overwrites the first two as far as they exist. Length 1
// gives 0xDC alone and ignores the version, which is how the truncated header is made.
std::vector<unsigned char> sealHeader(unsigned char version, size_t length) {
    std::vector<unsigned char> bytes(length, 0x5A);
    if (length > 0) {
        bytes[0] = 0xDC;
    }
    if (length > 1) {
        bytes[1] = version;
    }
    return bytes;
}

// Joins six parts with semicolons and puts the caller's text fourth. The run replaces just the
// first separator: ";;" gives "A1;;2024;SIGNED;...", which must still count as six parts, so the
// empty piece is not counted.
std::string sixParts(std::string const& fourth, std::string const& separatorRun = ";") {
    return "A1" + separatorRun + "2024" + ";" + "SIGNED" + ";" + fourth + ";" + "X" + ";" + "END";
}

std::string base64(std::string const& text) {
    return common::base64::Encoder(text).toString();
}

// Both answers are stated for each input because a barcode may be a seal, need a signature check,
// or be neither. No row expects both.
struct Case {
    char const* name;
    std::vector<unsigned char> bytes;
    bool seal;
    bool signatureCheck;
};

TEST(VisibleSeal, Table) {
    // The two raw literals join into one JSON object with data.hdr, data.msg and sig. Later rows
    // each leave out or break one of these and must no longer be seals.
    std::string const nonConstrained =
        R"({"data":{"hdr":{"t":"icao.test","v":1,"is":"UTO"},"msg":{"uvci":"U32870"}},)"
        R"("sig":{"alg":"ES256","cer":"MIIB","sigvl":"ABCD"}})";
    // Neighbouring rows mark the limits: version 4 needs 20 bytes, the text form starting with DC0
    // needs 23 characters, and IDB1 needs a letter from A to D next and no space. In the six-part
    // form the decoded fourth part must contain "<" and have its first AUT at index 2: "01AUT<"
    // fits, while "AUTAUT<" is found at 0 and fails. The 2D-Doc literal is split after \x1D
    // because the following 20 would otherwise be read as part of the hex escape.
    Case const cases[] = {
        {"empty", {}, false, false},
        {"DC 02", sealHeader(0x02, 2), true, false},
        {"DC 03 alone", sealHeader(0x03, 2), true, false},
        {"DC 03 with a header and message", sealHeader(0x03, 64), true, false},
        {"DC alone", sealHeader(0x02, 1), false, false},
        {"DC 01", sealHeader(0x01, 30), false, false},
        {"DC 04 short", sealHeader(0x04, 19), false, false},
        {"DC 04 of 20 bytes", sealHeader(0x04, 20), false, true},
        {"DB 02", {0xDB, 0x02}, false, false},
        {"seal in JSON", bytesOf(nonConstrained), true, false},
        {"JSON seal without sig", bytesOf(R"({"data":{"hdr":{"t":"icao.test"},"msg":{"uvci":"U1"}}})"), false,
         false},
        {"JSON seal whose data lacks msg",
         bytesOf(R"({"data":{"hdr":{"t":"icao.test"}},"sig":{"alg":"ES256"}})"), false, false},
        {"JSON data that is no object", bytesOf(R"({"data":[1,2],"sig":{}})"), false, false},
        {"JSON array", bytesOf(R"([{"data":{"hdr":1,"msg":2},"sig":3}])"), false, false},
        {"empty JSON object", bytesOf("{}"), false, false},
        {"broken JSON", bytesOf(R"({"data":{"hdr":1,"msg":2},"sig":)"), false, false},
        {"authority signature", bytesOf(sixParts(base64("01AUT<SIGNATURE"))), false, true},
        {"authority signature, blanks around it", bytesOf(sixParts(" \t" + base64("XYAUTHORITY<1") + " ")),
         false, true},
        {"extra separator still six parts", bytesOf(sixParts(base64("01AUT<SIGNATURE"), ";;")), false, true},
        {"fourth part of blanks", bytesOf(sixParts("   ")), false, false},
        {"AUT not at index 2", bytesOf(sixParts(base64("012AUT<SIG"))), false, false},
        {"AUT first found at index 2 only counts", bytesOf(sixParts(base64("AUTAUT<"))), false, false},
        {"no <", bytesOf(sixParts(base64("01AUTSIGNATURE"))), false, false},
        {"five parts", bytesOf("A;B;" + base64("01AUT<S") + ";D;E"), false, false},
        {"IDB1 B", bytesOf("IDB1BAAQCQ4ZFKLR3"), false, true},
        {"IDB1 A to D", bytesOf("IDB1D"), false, true},
        {"IDB1 E", bytesOf("IDB1EAAQCQ4ZFKLR3"), false, false},
        {"IDB1 with a space", bytesOf("IDB1B AAQCQ4ZFKLR3"), false, false},
        {"IDB1 alone", bytesOf("IDB1"), false, false},
        {"DC0 of 22 characters", bytesOf("DC03FR000001123F163601"), false, false},
        {"DC0 of 23 characters", bytesOf("DC03FR000001123F1636010"), false, true},
        {"a French 2D-Doc",
         bytesOf("DC02FR000001125E125C0026FR245700010MLLE/SAMPLE/ANGELA\x1D"
                 "20\x1DPETIT"),
         false, true},
        {"driving-licence PDF417 text",
         bytesOf("@\n\x1E\rANSI 636000090002DL00410278ZV03190008DLDAQT64235789\nDCSSAMPLE\nDDEN\n"), false,
         false},
        {"boarding pass", bytesOf("M1DESMARAIS/LUC       EABC123 YULFRAAC 0834 326J001A0025 100"), false,
         false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both checks run on the same bytes and neither stops the loop, so one run reports every
        // failing row under its name.
        EXPECT_EQ(common::vds::isVDS(c.bytes), c.seal);
        EXPECT_EQ(common::vds::needBarcodeSignatureCheck(c.bytes), c.signatureCheck);
    }
}

}  // namespace

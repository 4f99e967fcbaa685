// Message digests: the published "abc" values of FIPS 180-4 and RFC 1321, agreement with
// `openssl dgst` on a larger buffer, and the empty results that report failure.
#include "crypto_provider/openssl_digest.h"

#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

using crypto_provider::DigestAlg;
using crypto_provider::openssl_impl::Digest;
using paravon_test::fromHex;

// Holds GetHash to two references through one table: kCases pairs an enum value with the digest
// option of the openssl command and the expected hex digest of "abc". A new row is therefore
// checked against the fixed value and against the tool. Failure is tested apart, since GetHash
// signals it by returning an empty vector.
struct Case {
    DigestAlg alg;
    const char* opensslName;
    const char* abc;
};

const Case kCases[] = {
    {DigestAlg::MD5, "md5", "900150983cd24fb0d6963f7d28e17f72"},
    {DigestAlg::SHA1, "sha1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlg::SHA256, "sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlg::SHA512, "sha512",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
};

TEST(Digest, AbcMatchesPublishedValues) {
    const std::vector<unsigned char> abc = paravon_test::toBytes("abc");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.opensslName);
        EXPECT_EQ(Digest(c.alg).GetHash(abc), fromHex(c.abc));
    }
}

TEST(Digest, AgreesWithOpensslDgst) {
    if (!paravon_test::haveTool("openssl")) {
        GTEST_SKIP() << "openssl is not installed";
    }
    // 100003 bytes leave 35 over after the last full block, for 64-byte and 128-byte blocks alike,
    // so final padding takes part.
    std::vector<unsigned char> data(100003);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Bits 13 to 20 of the product become the byte: i = 1 gives 2654435761 >> 13 = 324027,
        // stored as 187.
        data[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
    }
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("data"), data);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.opensslName);
        const auto result =
            paravon_test::runTool(std::string("openssl dgst -") + c.opensslName + " -r " + dir.file("data"));
        ASSERT_TRUE(result.ok);
        // With -r the tool prints the digest, a space and the file name, so the text before the
        // first space is the hex.
        EXPECT_EQ(Digest(c.alg).GetHash(data), fromHex(result.output.substr(0, result.output.find(' '))));
    }
}

TEST(Digest, FailuresGiveAnEmptyResult) {
    const std::vector<unsigned char> abc = paravon_test::toBytes("abc");
    // Empty input counts as a failure, although SHA-512 does define a digest for an empty message.
    EXPECT_TRUE(Digest(DigestAlg::SHA512).GetHash({}).empty());
    // The constructor has to accept the value without throwing; the refusal shows only in GetHash.
    EXPECT_TRUE(Digest(static_cast<DigestAlg>(4)).GetHash(abc).empty());
}

}  // namespace

// AES-128-CBC cipher, its factory and the data encoder, checked against NIST SP 800-38A and the
// openssl command.
#include "crypto_provider/data_encoder.h"
#include "crypto_provider/openssl_cipher.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "support/tools.h"

namespace {

using crypto_provider::CipherAlg;
using crypto_provider::DataEncoder;
using crypto_provider::openssl_impl::Cipher;
using crypto_provider::openssl_impl::CipherFactory;
using paravon_test::fromHex;

// Kept as hex text because it serves two users: the fixture turns it into bytes with fromHex, and
// the openssl command line takes it unchanged after -K and -iv.
const std::string kKeyHex = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string kIvHex = "000102030405060708090a0b0c0d0e0f";

// Runs the call and compares the whole message, not a part of it. Types derived from Exception are
// accepted too; an exception of an unrelated type is not caught here and leaves the helper, so the
// test fails through GoogleTest instead.
template <class Exception>
void expectThrowWithMessage(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        // Reached only when the call returned normally. It records a failure and lets the caller
        // go on with its next case.
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// fromHex yields unsigned bytes while the plaintext and the factory input here are handled as
// char; the copy keeps the length and each bit pattern.
std::vector<char> asChars(const std::vector<unsigned char>& bytes) {
    return std::vector<char>(bytes.begin(), bytes.end());
}

// GoogleTest builds a new fixture for each test, so no key or cipher object is carried over. The
// members are initialised in the order they are declared: factory_ and the byte vectors must stay
// above key_, iv_ and cipher_, which are made from them.
class CipherTest : public ::testing::Test {
protected:
    CipherFactory factory_{CipherAlg::AES_128_CBC};
    std::vector<char> keyBytes_ = asChars(fromHex(kKeyHex));
    std::vector<char> ivBytes_ = asChars(fromHex(kIvHex));
    std::shared_ptr<crypto_provider::CipherKey> key_ = factory_.CreateKey(keyBytes_.data(), keyBytes_.size());
    std::shared_ptr<crypto_provider::CipherIv> iv_ = factory_.CreateIv(ivBytes_.data(), ivBytes_.size());
    std::shared_ptr<crypto_provider::Cipher> cipher_ = factory_.CreateCipher();
};

// NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt: four blocks; our output adds one padding block.
TEST_F(CipherTest, EncryptsTheNistVector) {
    const auto plain =
        asChars(fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"));
    const auto expected =
        asChars(fromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                        "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"));
    EXPECT_EQ(cipher_->GetKeySize(), 16);
    EXPECT_EQ(cipher_->GetIvSize(), 16);
    const auto encrypted = cipher_->Encrypt(plain.data(), plain.size(), *key_, *iv_);
    // 64 bytes are already a multiple of 16, so PKCS#7 adds a whole block: 64 + 16 = 80. This is
    // an assert because the next line reads 64 bytes from the result.
    ASSERT_EQ(encrypted.size(), 80u);
    // Only the first four blocks are compared, since the published vector has no padding block.
    EXPECT_EQ(std::vector<char>(encrypted.begin(), encrypted.begin() + 64), expected);
}

// Every length around the block size, with PKCS#7 padding, equals `openssl enc` and decrypts back.
TEST_F(CipherTest, AgreesWithOpensslEnc) {
    if (!paravon_test::haveTool("openssl")) {
        GTEST_SKIP() << "openssl is not installed";
    }
    paravon_test::TempDir dir;
    // Lengths on both sides of a block boundary, plus the empty input and a longer one that ends
    // inside a block.
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 64u, 1000u}) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::vector<char> plain(length);
        for (std::size_t i = 0; i < length; ++i) {
            // The step 31 is odd, so the values repeat only after 256 bytes: 7, 38, 69 and so on.
            // The longest input therefore holds every byte value, zero and those above 127
            // included.
            plain[i] = static_cast<char>(i * 31 + 7);
        }
        paravon_test::writeFile(dir.file("plain"), plain);
        // With -K and -iv given directly, openssl derives nothing from a password and writes no
        // salt header, so its output is the bare ciphertext and can be compared byte for byte.
        const auto result = paravon_test::runTool("openssl enc -aes-128-cbc -K " + kKeyHex + " -iv " +
                                                  kIvHex + " -in " + dir.file("plain"));
        ASSERT_TRUE(result.ok);

        const auto encrypted = cipher_->Encrypt(plain.data(), plain.size(), *key_, *iv_);
        // Padding always adds 1 to 16 bytes: length 0 gives 16, 15 gives 16, 16 gives 32, and 1000
        // gives 16 * 63 = 1008.
        EXPECT_EQ(encrypted.size(), 16 * (length / 16 + 1));
        EXPECT_EQ(std::string(encrypted.begin(), encrypted.end()), result.output);
        EXPECT_EQ(cipher_->Decrypt(encrypted.data(), encrypted.size(), *key_, *iv_), plain);
    }
}

// CBC itself does not notice a wrong key; the error comes from the padding check on the last
// decrypted block. Another key can leave valid padding by chance, roughly once in 256, but key, IV
// and text are fixed here, so the result is the same on each run. Changing any of them may need
// another choice of key.
TEST_F(CipherTest, DecryptWithAnotherKeyFailsOnPadding) {
    const std::string plain = "sixteen byte txt and more";
    const auto encrypted = cipher_->Encrypt(plain.data(), plain.size(), *key_, *iv_);
    const std::string otherBytes(16, 'k');
    const auto otherKey = factory_.CreateKey(otherBytes.data(), otherBytes.size());
    expectThrowWithMessage<std::runtime_error>(
        [&] { cipher_->Decrypt(encrypted.data(), encrypted.size(), *otherKey, *iv_); },
        "EVP_DecryptFinal() error");
}

TEST_F(CipherTest, WrongArgumentsThrowInvalidArgument) {
    const std::string bytes(32, 'x');
    const CipherFactory unknown(static_cast<CipherAlg>(1));
    const auto unknownCipher = unknown.CreateCipher();  // handed out unchecked, fails on use
    ASSERT_NE(unknownCipher, nullptr);
    // Built directly instead of through factory_, whose CreateKey would refuse 8 bytes, so that
    // the short key reaches the check in Encrypt.
    const crypto_provider::openssl_impl::CipherKey shortKey(bytes.data(), 8);

    // The calls capture the locals above by reference and run only in the loop below, so the table
    // must not outlive this test body.
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The sizes 15 and 17 enclose the one valid key size. The cases with the unknown algorithm
    // pass 16 bytes to CreateKey, CreateIv and Decrypt, so a length cannot be what they fail on.
    const Case cases[] = {
        {"key of 15", [&] { factory_.CreateKey(bytes.data(), 15); },
         "CipherFactory::CreateKey() invalid key size"},
        {"key of 17", [&] { factory_.CreateKey(bytes.data(), 17); },
         "CipherFactory::CreateKey() invalid key size"},
        {"iv of 8", [&] { factory_.CreateIv(bytes.data(), 8); }, "CipherFactory::CreateIv() invalid iv size"},
        {"unknown key size", [&] { unknownCipher->GetKeySize(); }, "GetEvpCipher() unknown algorithm"},
        {"unknown iv size", [&] { unknownCipher->GetIvSize(); }, "GetEvpCipher() unknown algorithm"},
        {"unknown encrypt", [&] { unknownCipher->Encrypt(bytes.data(), 4, *key_, *iv_); },
         "GetEvpCipher() unknown algorithm"},
        {"unknown decrypt", [&] { unknownCipher->Decrypt(bytes.data(), 16, *key_, *iv_); },
         "GetEvpCipher() unknown algorithm"},
        {"unknown create key", [&] { unknown.CreateKey(bytes.data(), 16); },
         "GetEvpCipher() unknown algorithm"},
        {"unknown create iv", [&] { unknown.CreateIv(bytes.data(), 16); },
         "GetEvpCipher() unknown algorithm"},
        {"unknown generate key", [&] { unknown.GenerateKey(); }, "GetEvpCipher() unknown algorithm"},
        {"unknown generate iv", [&] { unknown.GenerateIv(); }, "GetEvpCipher() unknown algorithm"},
        // A key object of the wrong length would make OpenSSL read past its bytes.
        {"short key object", [&] { cipher_->Encrypt(bytes.data(), 4, shortKey, *iv_); },
         "Cipher invalid key size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectThrowWithMessage<std::invalid_argument>(c.call, c.message);
    }
}

TEST_F(CipherTest, GeneratedKeysAndIvsAreRandom) {
    const auto key1 = factory_.GenerateKey();
    const auto key2 = factory_.GenerateKey();
    const auto iv1 = factory_.GenerateIv();
    // An assert, because 16 bytes are read through key1's pointer below.
    ASSERT_EQ(key1->GetSize(), 16u);
    ASSERT_EQ(iv1->GetSize(), 16u);
    EXPECT_NE(std::vector<unsigned char>(key1->GetData(), key1->GetData() + 16),
              std::vector<unsigned char>(key2->GetData(), key2->GetData() + 16));

    // Given only a factory, each encoder gets a key and an IV of its own.
    const DataEncoder first(factory_);
    const DataEncoder second(factory_);
    // Copies the contents, since comparing the returned pointers would only show that the objects
    // differ. The parameter is generic because keys and IVs are different types.
    const auto bytesOf = [](const auto& secret) {
        return std::vector<unsigned char>(secret->GetData(), secret->GetData() + secret->GetSize());
    };
    EXPECT_NE(bytesOf(first.GetKey()), bytesOf(second.GetKey()));
    EXPECT_NE(bytesOf(first.GetIv()), bytesOf(second.GetIv()));
    // A key and an IV have the same length here, so using one random value for both would
    // otherwise go unnoticed.
    EXPECT_NE(bytesOf(first.GetKey()), bytesOf(first.GetIv()));
}

TEST_F(CipherTest, DataEncoderRoundTripsWithTheHeldKey) {
    const DataEncoder encoder(factory_, key_, iv_);
    // Compares pointers: the encoder holds the very key object it was given, not a copy.
    EXPECT_EQ(encoder.GetKey(), key_);
    // The explicit length keeps the zero byte and what follows: 15 characters, the zero and 9 more
    // make 25. Without it the string would end after "document number".
    const std::string text("document number\0 and more", 25);
    const std::string encrypted = encoder.Encode(text);
    const auto direct = cipher_->Encrypt(text.data(), text.size(), *key_, *iv_);
    // Encode returns exactly the cipher's output, with no IV or header added, so whoever decodes
    // must already have the same IV.
    EXPECT_EQ(encrypted, std::string(direct.begin(), direct.end()));
    EXPECT_EQ(encoder.Decode(encrypted), text);

    // A null key is accepted by the constructor and reported only when Encode needs it, which is
    // why just the call stands inside EXPECT_THROW.
    const DataEncoder withoutKey(factory_, nullptr, iv_);
    EXPECT_THROW(withoutKey.Encode(text), std::invalid_argument);
}

}  // namespace

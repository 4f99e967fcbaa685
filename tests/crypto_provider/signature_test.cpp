// SHA-256 signatures with RSA and EC keys made by the openssl command: signatures cross-verified
// both ways, key reading errors, and encrypted keys refused without asking for a pass phrase.
#include "crypto_provider/openssl_signature.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <typeinfo>

#include "support/tools.h"

namespace {

using crypto_provider::DataFormat;
using crypto_provider::openssl_impl::PrivateKey;
using crypto_provider::openssl_impl::PublicKey;
using crypto_provider::openssl_impl::Signature;
using crypto_provider::openssl_impl::SignatureFactory;

// Checks signing, verifying and key parsing with the openssl command as the other party. The suite
// generates its key files once in a shared temporary folder, and the tests read them back through
// readText, privateKey and publicKey. The command sees our message and signature only as the files
// "data" and "ours.sig" in that folder, so a test has to write "data" before it calls opensslSigns
// or opensslVerifies. A null dir_ stands for a machine without openssl and turns each test into a
// skip.
std::vector<char> readText(const std::string& path) {
    const std::string text = paravon_test::readFile(path);
    return std::vector<char>(text.begin(), text.end());
}

// GoogleTest builds a new fixture object for each test, so data_ and signature_ are fresh every
// time, while the static dir_ and the keys in it are shared by the suite.
class SignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Returning here leaves dir_ null, which SetUp reads as the signal to skip.
        if (!paravon_test::haveTool("openssl")) {
            return;
        }
        dir_ = new paravon_test::TempDir();
        const std::string d = dir_->path() + "/";
        // The order matters: the public and encrypted files are derived from rsa.pem and ec.pem,
        // which have to exist by then.
        const char* commands[] = {
            "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out rsa.pem",
            "openssl pkey -in rsa.pem -pubout -out rsa.pub",
            "openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out ec.pem",
            "openssl pkey -in ec.pem -pubout -out ec.pub",
            // An encrypted PKCS#8 key and an encrypted traditional (Proc-Type) key.
            "openssl pkey -in ec.pem -aes-128-cbc -passout pass:secret -out ec-enc8.pem",
            "openssl pkey -in rsa.pem -aes-128-cbc -passout pass:secret -traditional -out rsa-enc.pem",
        };
        for (const char* command : commands) {
            // The commands name their files relative to the folder, hence the cd; with && nothing
            // is written elsewhere if the cd fails.
            const auto result = paravon_test::runTool("cd " + d + " && " + command + " 2>/dev/null");
            ASSERT_TRUE(result.ok) << command;
        }
    }

    static void TearDownTestSuite() {
        delete dir_;
        // Reset so that SetUp can't mistake a deleted folder for a live one, and so that a
        // repeated run of the suite starts from the same state as the first.
        dir_ = nullptr;
    }

    void SetUp() override {
        if (dir_ == nullptr) {
            GTEST_SKIP() << "openssl is not installed";
        }
    }

    static std::string file(const std::string& name) { return dir_->file(name); }

    static std::shared_ptr<crypto_provider::PrivateKey> privateKey(const std::string& name) {
        const auto text = readText(file(name));
        // The PEM text goes in as pointer and length with no terminating zero. The local buffer is
        // gone once this returns, so the tests count on the key not needing it any more.
        return SignatureFactory().CreatePrivateKey(text.data(), text.size(), DataFormat::PEM);
    }

    static std::shared_ptr<crypto_provider::PublicKey> publicKey(const std::string& name) {
        const auto text = readText(file(name));
        return SignatureFactory().CreatePublicKey(text.data(), text.size(), DataFormat::PEM);
    }

    // Overwrites "ours.sig" on each call and takes the verdict from the exit status alone, as the
    // tool's output is discarded.
    static bool opensslVerifies(const std::string& publicKeyFile, const std::vector<char>& signature) {
        paravon_test::writeFile(file("ours.sig"), signature);
        return paravon_test::runTool("openssl dgst -sha256 -verify " + file(publicKeyFile) + " -signature " +
                                     file("ours.sig") + " " + file("data") + " >/dev/null 2>&1")
            .ok;
    }

    // The signature arrives as raw bytes on standard output and may contain zeros, so it is copied
    // by range and not as a C string.
    static std::vector<char> opensslSigns(const std::string& privateKeyFile) {
        const auto result =
            paravon_test::runTool("openssl dgst -sha256 -sign " + file(privateKeyFile) + " " + file("data"));
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be
        // used in a function that returns one.
        EXPECT_TRUE(result.ok);
        return std::vector<char>(result.output.begin(), result.output.end());
    }

    static inline paravon_test::TempDir* dir_ = nullptr;
    const std::string data_ = "MRZ line one\nMRZ line two\n";
    const std::shared_ptr<crypto_provider::Signature> signature_ = SignatureFactory().CreateSignature();
};

// PKCS#1 v1.5 is deterministic, so our signature must equal openssl's byte for byte.
TEST_F(SignatureTest, RsaSignaturesMatchOpenssl) {
    paravon_test::writeFile(file("data"), data_);
    const auto ours = signature_->Sign(data_.data(), data_.size(), *privateKey("rsa.pem"));
    const auto theirs = opensslSigns("rsa.pem");
    // An RSA signature is as long as the modulus: 2048 bits / 8 = 256 bytes.
    EXPECT_EQ(ours.size(), 256u);
    EXPECT_EQ(ours, theirs);
    EXPECT_TRUE(opensslVerifies("rsa.pub", ours));
    EXPECT_TRUE(
        signature_->Verify(theirs.data(), theirs.size(), data_.data(), data_.size(), *publicKey("rsa.pub")));
}

// ECDSA signatures vary in length; several rounds make a shorter-than-maximum one near certain.
TEST_F(SignatureTest, EcdsaSignaturesVerifyBothWays) {
    paravon_test::writeFile(file("data"), data_);
    const auto key = privateKey("ec.pem");
    const auto pub = publicKey("ec.pub");
    // A P-256 signature in DER is at most 2 + 2 * (2 + 33) = 72 bytes, reached only when both
    // numbers have their top bit set and need a leading zero byte. That is about one signature in
    // four, so six rounds of full length have a chance of roughly 1 in 4096.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto ours = signature_->Sign(data_.data(), data_.size(), *key);
        EXPECT_TRUE(opensslVerifies("ec.pub", ours)) << "signature of " << ours.size() << " bytes";
        const auto theirs = opensslSigns("ec.pem");
        EXPECT_TRUE(signature_->Verify(theirs.data(), theirs.size(), data_.data(), data_.size(), *pub));
    }
}

TEST_F(SignatureTest, BadSignaturesGiveFalse) {
    const auto pub = publicKey("rsa.pub");
    const auto good = signature_->Sign(data_.data(), data_.size(), *privateKey("rsa.pem"));
    auto changed = good;
    // Flips a single bit in the middle of the 256 bytes; the length stays right, so the rejection
    // has to come from the signature check itself.
    changed[100] = static_cast<char>(changed[100] ^ 1);
    const std::string otherData = data_ + ".";

    EXPECT_TRUE(signature_->Verify(good.data(), good.size(), data_.data(), data_.size(), *pub));
    EXPECT_FALSE(signature_->Verify(changed.data(), changed.size(), data_.data(), data_.size(), *pub));
    EXPECT_FALSE(signature_->Verify(good.data(), good.size(), otherData.data(), otherData.size(), *pub));
    // Length zero has to give false with a valid pointer, and on the next line with a null one and
    // the other key type.
    EXPECT_FALSE(signature_->Verify(good.data(), 0, data_.data(), data_.size(), *pub));
    EXPECT_FALSE(signature_->Verify(nullptr, 0, data_.data(), data_.size(), *publicKey("ec.pub")));
    // An RSA signature isn't the DER structure that an EC key expects. This too has to come back
    // as false and not as an exception.
    EXPECT_FALSE(
        signature_->Verify(good.data(), good.size(), data_.data(), data_.size(), *publicKey("ec.pub")));
}

// Each case has to throw std::invalid_argument. A normal return is recorded as a failure, and an
// exception of another type leaves the loop and fails the whole test.
TEST_F(SignatureTest, KeyReadingErrors) {
    const SignatureFactory factory;
    // The PEM frame is well formed but its body can't be decoded. For the private key reader the
    // label is wrong as well.
    const std::string garbage = "-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n";
    const auto privateText = readText(file("ec.pem"));
    const auto publicText = readText(file("ec.pub"));
    const auto encrypted8 = readText(file("ec-enc8.pem"));
    const auto encryptedTraditional = readText(file("rsa-enc.pem"));

    struct Case {
        const char* name;
        // The lambdas capture the key texts and the factory by reference, so they may only run
        // while this test's locals are alive.
        std::function<void()> call;
        const char* message;  // null where the text is ours to choose
    };
    const Case cases[] = {
        {"public key, format 1",
         [&] { factory.CreatePublicKey(publicText.data(), publicText.size(), static_cast<DataFormat>(1)); },
         "Unsupported public key format"},
        {"public key, garbage",
         [&] { factory.CreatePublicKey(garbage.data(), garbage.size(), DataFormat::PEM); },
         "Read public key error"},
        {"public key, empty", [&] { factory.CreatePublicKey(nullptr, 0, DataFormat::PEM); },
         "Read public key error"},
        {"public key from a private key",
         [&] { factory.CreatePublicKey(privateText.data(), privateText.size(), DataFormat::PEM); },
         "Read public key error"},
        {"private key, format 1",
         [&] {
             // The key text itself is valid, so the format value is the only possible reason for
             // the refusal.
             factory.CreatePrivateKey(privateText.data(), privateText.size(), static_cast<DataFormat>(1));
         },
         nullptr},
        {"private key, garbage",
         [&] { factory.CreatePrivateKey(garbage.data(), garbage.size(), DataFormat::PEM); }, nullptr},
        {"private key from a public key",
         [&] { factory.CreatePrivateKey(publicText.data(), publicText.size(), DataFormat::PEM); }, nullptr},
        {"encrypted PKCS#8 key",
         [&] { factory.CreatePrivateKey(encrypted8.data(), encrypted8.size(), DataFormat::PEM); }, nullptr},
        {"encrypted traditional key",
         [&] {
             factory.CreatePrivateKey(encryptedTraditional.data(), encryptedTraditional.size(),
                                      DataFormat::PEM);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            if (c.message != nullptr) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        }
    }
}

// The foreign keys derive from the public interfaces alone. Sign and Verify accept them at compile
// time by base reference, so the mismatch can only surface at run time, as the std::bad_cast that
// a failed reference dynamic_cast throws.
TEST_F(SignatureTest, KeysOfAnotherImplementationAreRejected) {
    struct ForeignPrivateKey : crypto_provider::PrivateKey {};
    struct ForeignPublicKey : crypto_provider::PublicKey {};
    const auto good = signature_->Sign(data_.data(), data_.size(), *privateKey("ec.pem"));
    EXPECT_THROW(signature_->Sign(data_.data(), data_.size(), ForeignPrivateKey()), std::bad_cast);
    EXPECT_THROW(signature_->Verify(good.data(), good.size(), data_.data(), data_.size(), ForeignPublicKey()),
                 std::bad_cast);
}

// OpenSSL's default pass-phrase handling prompts on the controlling terminal. The key reader runs
// in a child whose controlling terminal is a pseudo-terminal we watch: it must fail at once and
// write nothing there.
TEST_F(SignatureTest, EncryptedKeyIsRefusedWithoutPrompting) {
    for (const char* name : {"ec-enc8.pem", "rsa-enc.pem"}) {
        SCOPED_TRACE(name);
        // Read before the fork, so the child has nothing left to do but parse the text.
        const auto text = readText(file(name));
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process itself.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // grantpt and unlockpt have to come before the slave side is opened, or that open fails.
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        // ptsname returns a pointer to static storage, so the name is copied at once.
        const std::string terminal = ::ptsname(master);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setsid();
            // The setsid above made the child a session leader without a controlling terminal,
            // which TIOCSCTTY requires. After that a prompt sent to /dev/tty or to a standard
            // stream ends up at the master.
            const int slave = ::open(terminal.c_str(), O_RDWR);
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(slave, STDERR_FILENO);
            // The exit code carries the result to the parent: 0 for the expected refusal, 1 if the
            // key was accepted, 2 for any other exception. The child leaves through _exit, so it
            // doesn't run the exit handlers or flush the stream buffers it inherited from the test
            // runner.
            int code = 1;
            try {
                PrivateKey key(text, DataFormat::PEM);
            } catch (const std::invalid_argument&) {
                code = 0;
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }

        std::string shown;
        int status = 0;
        bool exited = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!exited && std::chrono::steady_clock::now() < deadline) {
            pollfd watch{master, POLLIN, 0};
            // Waits at most 50 ms, so the child's exit is noticed soon even when it prints
            // nothing. POLLIN is checked because poll also returns for a hang-up alone, once the
            // slave side is closed.
            if (::poll(&watch, 1, 50) > 0 && (watch.revents & POLLIN) != 0) {
                char buffer[256];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0) {
                    shown.append(buffer, static_cast<std::size_t>(n));
                }
            }
            // With WNOHANG waitpid returns 0 while the child still runs, and its pid once it has
            // ended and been reaped.
            exited = ::waitpid(child, &status, WNOHANG) == child;
        }
        // A child still waiting at the deadline is killed and reaped here, but exited stays false
        // so that the assertion below reports it.
        if (!exited) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        ::close(master);
        // Comes after the kill and the close because a failing ASSERT returns from the test at
        // once.
        ASSERT_TRUE(exited) << "the key reader waited for a pass phrase; the terminal showed: " << shown;
        // The number printed is the raw wait status, which holds the exit code in its second byte:
        // code 2 shows as 512.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(shown, "");
    }
}

}  // namespace

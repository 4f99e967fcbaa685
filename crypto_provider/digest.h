// Message digest interface of the crypto provider. A digest reports every failure (an unknown
// algorithm, empty input, a library error) by an empty result and never throws.
#pragma once

#include <vector>

#include "common/type/span.h"

namespace crypto_provider {

enum class DigestAlg : int {
    MD5 = 0,
    SHA1 = 1,
    SHA256 = 2,
    SHA512 = 3,
};

class Digest {
public:
    virtual ~Digest() = default;
    virtual std::vector<unsigned char> GetHash(common::type::span<unsigned char const> data) const = 0;
};

}  // namespace crypto_provider

// zlib raw inflate (window bits -15) behind the ZIP and gzip readers. Inputs larger than zlib's
// 32-bit counters are fed in pieces; outputs grow under an explicit limit so that neither a
// forged size field nor a zip bomb can make the reader allocate past kMaxInflatedSize.
#include "common/resources/zip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace common::zip {

namespace {

// Smallest step by which an output of unknown size grows.
constexpr std::size_t kMinGrowth = 32768;
constexpr std::size_t kMaxZlibChunk = std::numeric_limits<uInt>::max();

// Owns one raw-inflate stream and feeds it its input in pieces zlib's counters can hold.
class RawInflater {
public:
    explicit RawInflater(byte_view in) : in_(in) { ok_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~RawInflater() {
        if (ok_) {
            inflateEnd(&stream_);
        }
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool initialised() const { return ok_; }

    // One inflate call into [out, out + size); gives zlib's result and the count written.
    int step(unsigned char* out, std::size_t size, std::size_t& produced) {
        if (stream_.avail_in == 0 && fed_ < in_.size()) {
            const std::size_t piece = std::min(in_.size() - fed_, kMaxZlibChunk);
            stream_.next_in = const_cast<Bytef*>(in_.data() + fed_);
            stream_.avail_in = static_cast<uInt>(piece);
            fed_ += piece;
        }
        const uInt room = static_cast<uInt>(std::min(size, kMaxZlibChunk));
        stream_.next_out = out;
        stream_.avail_out = room;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        produced = room - stream_.avail_out;
        return result;
    }

    std::size_t consumed() const { return fed_ - stream_.avail_in; }

private:
    byte_view in_;
    std::size_t fed_ = 0;
    z_stream stream_{};
    bool ok_ = false;
};

// Gives out room for `capacity` elements with one allocation of exactly that size (a string's
// own reserve may round a request up to twice its old capacity, past the caller's limit).
template <class Out>
void reserveExactly(Out& out, std::size_t capacity) {
    if (out.capacity() >= capacity) {
        return;
    }
    Out fresh;
    fresh.reserve(capacity);
    fresh.assign(out.begin(), out.end());
    out.swap(fresh);
}

// Inflates straight into out's own buffer, which grows by doubling up to the limit. Once the limit
// is reached, one spare byte shows whether the stream would go on.
template <class Out>
bool inflateAppendImpl(byte_view in, std::size_t limit, std::size_t reserveHint, Out& out,
                       std::size_t* consumed) {
    RawInflater inflater(in);
    if (!inflater.initialised() || out.size() > limit) {
        return false;
    }
    std::size_t written = out.size();
    const std::size_t first = written + std::min(std::max(reserveHint, kMinGrowth), limit - written);
    reserveExactly(out, first);
    out.resize(first);
    unsigned char probe = 0;
    for (;;) {
        std::size_t produced = 0;
        int result = Z_OK;
        if (written == limit) {
            result = inflater.step(&probe, 1, produced);
            if (produced > 0) {
                return false;
            }
        } else {
            if (written == out.size()) {
                const std::size_t grown = std::min(limit, std::max(written + kMinGrowth, written * 2));
                reserveExactly(out, grown);
                out.resize(grown);
            }
            result = inflater.step(reinterpret_cast<unsigned char*>(out.data()) + written,
                                   out.size() - written, produced);
            written += produced;
        }
        if (result == Z_STREAM_END) {
            out.resize(written);
            if (consumed != nullptr) {
                *consumed = inflater.consumed();
            }
            return true;
        }
        if (result != Z_OK) {
            return false;
        }
    }
}

}  // namespace

std::size_t maxInflatedSize(std::size_t compressedSize) {
    // The small constant covers the few bytes a tiny stream may hold in block headers alone.
    constexpr std::size_t kSlack = 1024;
    if (compressedSize > (kMaxInflatedSize - kSlack) / kMaxDeflateRatio) {
        return kMaxInflatedSize;
    }
    return compressedSize * kMaxDeflateRatio + kSlack;
}

std::uint32_t crc32(byte_view data) {
    return static_cast<std::uint32_t>(::crc32_z(::crc32_z(0L, Z_NULL, 0), data.data(), data.size()));
}

namespace details {

bool inflateExact(byte_view in, common::type::span<unsigned char> out) {
    RawInflater inflater(in);
    if (!inflater.initialised()) {
        return false;
    }
    std::size_t written = 0;
    unsigned char probe = 0;
    for (;;) {
        // Once the output is full, one spare byte shows whether the stream would go on.
        const bool full = written == out.size();
        std::size_t produced = 0;
        const int result = full ? inflater.step(&probe, 1, produced)
                                : inflater.step(out.data() + written, out.size() - written, produced);
        if (full && produced > 0) {
            return false;
        }
        written += produced;
        if (result == Z_STREAM_END) {
            return written == out.size();
        }
        if (result != Z_OK) {
            return false;
        }
    }
}

bool inflateAppend(byte_view in, std::size_t limit, std::size_t reserveHint, std::string& out,
                   std::size_t* consumed) {
    return inflateAppendImpl(in, limit, reserveHint, out, consumed);
}

bool inflateAppend(byte_view in, std::size_t limit, std::size_t reserveHint, std::vector<unsigned char>& out,
                   std::size_t* consumed) {
    return inflateAppendImpl(in, limit, reserveHint, out, consumed);
}

}  // namespace details

}  // namespace common::zip

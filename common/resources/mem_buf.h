// common::MemBuf: a read-only std::streambuf over a block of memory the caller owns, so that a
// compound file held in memory can be opened through an iostream without a copy.
#pragma once

#include <cstdint>
#include <ios>
#include <streambuf>
#include <string>

namespace common {

#pragma pack(push, 4)
// A sized memory block as the host hands it over; MemBuf reads only the size and the pointer.
struct CMemBufer {
    std::uint32_t reserved0;
    std::uint32_t size;
    std::uint32_t reserved1;
    char* data;
};
#pragma pack(pop)

class MemBuf : public std::streambuf {
public:
    // The range [begin, end); it must outlive the buffer and stay unchanged.
    MemBuf(char* begin, char* end);
    explicit MemBuf(CMemBufer& buffer);
    explicit MemBuf(std::string& text);
    ~MemBuf() override = default;

protected:
    // Moves the read position; a target outside the range is refused with -1 and no move.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    char* rangeBegin;
    char* rangeEnd;
};

}  // namespace common

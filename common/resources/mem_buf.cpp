// Positioning of the memory stream buffer; reading goes through the standard get area, which
// covers the whole range.
#include "common/resources/mem_buf.h"

namespace common {

MemBuf::MemBuf(char* begin, char* end) : rangeBegin(begin), rangeEnd(end) {
    setg(rangeBegin, rangeBegin, rangeEnd);
}

MemBuf::MemBuf(CMemBufer& buffer) : MemBuf(buffer.data, buffer.data + buffer.size) {}

MemBuf::MemBuf(std::string& text) : MemBuf(text.data(), text.data() + text.size()) {}

MemBuf::pos_type MemBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) {
    const off_type size = rangeEnd - rangeBegin;
    const off_type current = gptr() - rangeBegin;
    off_type target = 0;
    if (dir == std::ios_base::beg) {
        target = off;
    } else if (dir == std::ios_base::cur) {
        // A move from the current position is taken as a 32-bit signed distance.
        target = current + static_cast<std::int32_t>(off);
    } else if (dir == std::ios_base::end) {
        if (off > 0 || off < -size) {
            return pos_type(off_type(-1));
        }
        target = size + off;
    } else {
        return pos_type(current);
    }
    if (target < 0 || target > size) {
        return pos_type(off_type(-1));
    }
    setg(rangeBegin, rangeBegin + target, rangeEnd);
    return pos_type(target);
}

MemBuf::pos_type MemBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

}  // namespace common

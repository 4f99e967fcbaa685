// Opening and reading compound files: header checks, table and directory loading, block reads
// and stream reads. Counts in the header and links in the tables come from the file, so every
// buffer is sized by the blocks the file really holds and every chain ends where the file does.
#include "common/resources/pole_storage.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>

namespace POLE {

StorageIO::StorageIO(Storage* owner, const char* fileName)
    : owner(owner), fileName(fileName != nullptr ? fileName : "") {}

StorageIO::StorageIO(Storage* owner, std::iostream* stream)
    : owner(owner), stream(stream), externalStream(true) {}

StorageIO::~StorageIO() {
    close();
}

bool StorageIO::open(bool writeAccess, bool create) {
    // An external stream passes through close() untouched and stays marked as opened; load() then
    // rebuilds all structures from it.
    if (opened) {
        close();
    }
    // With an external stream the create flag has no effect: what the stream holds is loaded as an
    // existing file.
    if (create && !externalStream) {
        // The parameter hides the method of the same name, hence the explicit this.
        this->create();
        init();
        writeable = true;
        return resultCode == Storage::ResultOk;
    }
    load(writeAccess);
    return resultCode == Storage::ResultOk;
}

// Only the stream is given up. The tables, the directory and the result code keep their last
// values until the next open, while block reads return nothing because they test for a null
// stream.
void StorageIO::close() {
    if (externalStream) {
        return;
    }
    ownStream_.reset();
    stream = nullptr;
    opened = false;
}

void StorageIO::resetStructures() {
    // The header comes first because the directory is built with its block size, which is 1 << 9 =
    // 512 for a default header.
    header = Header();
    bbat = AllocTable();
    sbat = AllocTable();
    dirTree = DirTree(static_cast<long>(header.bigBlockSize()));
    containerBlocks.clear();
    mbatBlocks.clear();
    mbatEntries.clear();
    mbatDirty = false;
}

void StorageIO::load(bool writeAccess) {
    // The result code is set ahead to the failure that the next checks stand for, so each early
    // return leaves the right one behind. ResultOk is stored only after the tables and the
    // directory are loaded.
    resultCode = Storage::ResultOpenFailed;
    writeable = writeAccess;
    resetStructures();
    if (!externalStream) {
        // The old stream is closed before the new one is made. The assignment below would
        // otherwise open the file a second time while the first handle was still held.
        ownStream_.reset();
        std::ios::openmode mode = std::ios::binary | std::ios::in;
        if (writeAccess) {
            mode |= std::ios::out;
        }
        ownStream_ = std::make_unique<std::fstream>(fileName, mode);
        stream = ownStream_.get();
    }
    if (stream == nullptr || !stream->good()) {
        return;
    }

    stream->seekg(0, std::ios::end);
    const std::streamoff end = stream->tellg();
    // tellg() gives -1 when it fails, which counts as an empty file here. The size must be known
    // before the first readAt(), which refuses positions at or beyond it.
    fileSize = end > 0 ? static_cast<unsigned long>(end) : 0;
    stream->clear();

    // The zeros stand in for whatever a file shorter than 512 bytes lacks, so an empty file fails
    // on the signature instead of being judged on stray memory.
    unsigned char buffer[kHeaderSize] = {};
    readAt(0, buffer, kHeaderSize);
    header.load(buffer);

    resultCode = Storage::ResultNotCompound;
    if (!header.signatureMatches()) {
        return;
    }
    resultCode = Storage::ResultBadHeader;
    // This check must precede any use of the block sizes: it holds the big-block shift between 7
    // and 30 and the small one no larger, and the position arithmetic below relies on both.
    if (!header.valid()) {
        return;
    }

    bbat.unitSize = header.bigBlockSize();
    sbat.unitSize = header.smallBlockSize();

    // The big-block table has to be loaded first, since the small-block table, the directory and
    // the small-block container are all found by following chains through it.
    const std::vector<unsigned char> bat = readChain(getbbatBlocks(true));
    bbat.load(bat.data(), bat.size());

    const std::vector<unsigned long> sbatChain = bbat.follow(header.sbatStart);
    // Without such a chain the small-block table keeps its default of 128 free entries.
    if (!sbatChain.empty()) {
        const std::vector<unsigned char> data = readChain(sbatChain);
        sbat.load(data.data(), data.size());
    }

    std::vector<unsigned char> dir = readChain(bbat.follow(header.dirStart));
    dirTree.load(dir.data(), dir.size());
    // The small-block container starts at record 0's start block as stored, in use or not.
    if (dir.size() >= DirTree::kEntrySize) {
        containerBlocks = bbat.follow(readU32(dir.data() + 116));
    }

    resultCode = Storage::ResultOk;
    opened = true;
}

std::vector<unsigned long> StorageIO::getbbatBlocks(bool loading) {
    const unsigned long big = header.bigBlockSize();
    // When loading, the table cannot have more blocks than the file: a larger count is damage,
    // and honouring it would allocate and read for blocks that do not exist. When writing, the
    // blocks are those the header and the meta entries gathered or added hold.
    const unsigned long fileBlocks = fileSize > 0 ? (fileSize - 1) / big : 0;
    const unsigned long count = loading ? std::min(header.batCount, fileBlocks)
                                        : std::min(header.batCount, kHeaderBatBlocks + mbatEntries.size());
    std::vector<unsigned long> blocks(count, 0);
    const unsigned long fromHeader = std::min(count, kHeaderBatBlocks);
    std::copy(header.batBlocks, header.batBlocks + fromHeader, blocks.begin());

    if (!loading) {
        for (unsigned long k = kHeaderBatBlocks, m = 0; k < count && m < mbatEntries.size(); ++k, ++m) {
            blocks[k] = mbatEntries[m];
        }
        return blocks;
    }

    mbatBlocks.clear();
    mbatEntries.clear();
    if (header.batCount <= kHeaderBatBlocks || header.mbatCount == 0) {
        return blocks;
    }
    // The last word of a meta block links to the next one, which leaves 512 / 4 - 1 = 127 numbers
    // in a 512-byte block. A table of 300 blocks takes 109 numbers from the header, 127 from the
    // first meta block and 64 from the second.
    const unsigned long wordsPerBlock = big / 4 - 1;
    std::vector<unsigned char> meta;
    unsigned long k = kHeaderBatBlocks;
    unsigned long block = header.mbatStart;
    unsigned long pos = 0;
    // Each meta block read fills at least one position, so `count` bounds the walk.
    for (unsigned long m = 0; m < header.mbatCount && k < count; ++m) {
        if (!bigBlockPosition(block, pos)) {
            break;
        }
        mbatBlocks.push_back(block);
        meta.assign(big, 0);  // the block lies in the file, so this is no bigger than the file
        loadBigBlock(block, meta.data(), big);
        for (unsigned long w = 0; w < wordsPerBlock && k < count; ++w) {
            const unsigned long number = readU32(meta.data() + 4 * w);
            blocks[k++] = number;
            mbatEntries.push_back(number);
        }
        block = readU32(meta.data() + 4 * wordsPerBlock);
    }
    return blocks;
}

bool StorageIO::bigBlockPosition(unsigned long block, unsigned long& pos) const {
    const unsigned long big = header.bigBlockSize();
    // Dividing first keeps (block + 1) * big from wrapping. Where unsigned long has 32 bits, a
    // mark such as ENDOFCHAIN would otherwise wrap round to a small position that looks valid.
    if (block >= ULONG_MAX / big - 1) {
        return false;
    }
    // Block 0 follows the header, which occupies one whole big block: it starts at byte 512 with
    // 512-byte blocks and at byte 4096 with 4096-byte ones.
    pos = (block + 1) * big;
    return pos < fileSize;
}

bool StorageIO::bigBlockInFile(unsigned long block) const {
    unsigned long pos = 0;
    return bigBlockPosition(block, pos);
}

unsigned long StorageIO::readAt(unsigned long pos, unsigned char* data, unsigned long n) {
    if (stream == nullptr || pos >= fileSize) {
        return 0;
    }
    n = std::min(n, fileSize - pos);
    // A stream in a failed state ignores seeks and reads, so the state is cleared before them, and
    // again afterwards so that a short read does not spoil the next use.
    stream->clear();
    stream->seekg(static_cast<std::streamoff>(pos));
    stream->read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(n));
    const auto got = static_cast<unsigned long>(std::max<std::streamsize>(stream->gcount(), 0));
    stream->clear();
    return got;
}

std::vector<unsigned char> StorageIO::readChain(std::vector<unsigned long> blocks) {
    unsigned long pos = 0;
    std::size_t keep = 0;
    while (keep < blocks.size() && bigBlockPosition(blocks[keep], pos)) {
        ++keep;
    }
    blocks.resize(keep);
    // The last block may be cut off by the end of the file. Its missing bytes stay zero because
    // the vector starts out zeroed, so the tables are always loaded from whole blocks.
    std::vector<unsigned char> data(keep * header.bigBlockSize());
    loadBigBlocks(blocks, data.data(), data.size());
    return data;
}

unsigned long StorageIO::loadBigBlocks(const std::vector<unsigned long>& blocks, unsigned char* data,
                                       unsigned long maxlen) {
    if (data == nullptr || maxlen == 0 || blocks.empty() || stream == nullptr) {
        return 0;
    }
    const unsigned long big = header.bigBlockSize();
    unsigned long bytes = 0;
    unsigned long pos = 0;
    for (unsigned long block : blocks) {
        // The test on bytes comes before maxlen - bytes is formed, so that the subtraction cannot
        // wrap.
        if (bytes >= maxlen || !bigBlockPosition(block, pos)) {
            break;
        }
        const unsigned long n = std::min({big, maxlen - bytes, fileSize - pos});
        readAt(pos, data + bytes, n);
        bytes += n;
    }
    return bytes;
}

unsigned long StorageIO::loadBigBlock(unsigned long block, unsigned char* data, unsigned long maxlen) {
    return loadBigBlocks(std::vector<unsigned long>{block}, data, maxlen);
}

unsigned long StorageIO::loadSmallBlocks(const std::vector<unsigned long>& blocks, unsigned char* data,
                                         unsigned long maxlen) {
    if (data == nullptr || maxlen == 0 || blocks.empty() || stream == nullptr) {
        return 0;
    }
    const unsigned long big = header.bigBlockSize();
    const unsigned long small = header.smallBlockSize();
    unsigned long bytes = 0;
    for (unsigned long block : blocks) {
        if (bytes >= maxlen || block > ULONG_MAX / small) {
            break;
        }
        // Small blocks are numbered through the container as if it were contiguous. With sizes 64
        // and 512, small block 10 starts at byte 640, which is byte 128 of the second container
        // block.
        const unsigned long pos = block * small;
        const unsigned long container = pos / big;
        if (container >= containerBlocks.size()) {
            break;
        }
        // Only the small block's own bytes are read out of its container block; what the file
        // does not hold reads as zeros.
        const unsigned long offset = pos % big;
        // Both sizes are powers of two and valid() keeps the small one no larger, so a small block
        // never straddles two container blocks.
        const unsigned long n = std::min({maxlen - bytes, big - offset, small});
        unsigned long blockPos = 0;
        const unsigned long got = bigBlockPosition(containerBlocks[container], blockPos)
                                      ? readAt(blockPos + offset, data + bytes, n)
                                      : 0;
        std::memset(data + bytes + got, 0, n - got);
        bytes += n;
    }
    return bytes;
}

unsigned long StorageIO::loadSmallBlock(unsigned long block, unsigned char* data, unsigned long maxlen) {
    return loadSmallBlocks(std::vector<unsigned long>{block}, data, maxlen);
}

// A big-block read may run past the end of its block, so a caller that asks for more than one
// block must know that the blocks lie next to each other in the file. StreamIO::read() checks this
// before it does so.
bool StorageIO::readBlockPart(bool small, unsigned long block, unsigned long offset, unsigned char* data,
                              unsigned long n) {
    if (stream == nullptr) {
        return false;
    }
    unsigned long pos = 0;
    if (small) {
        const unsigned long smallSize = header.smallBlockSize();
        const unsigned long big = header.bigBlockSize();
        if (block > ULONG_MAX / smallSize) {
            return false;
        }
        const unsigned long inContainer = block * smallSize + offset;
        const unsigned long container = inContainer / big;
        if (container >= containerBlocks.size() || !bigBlockPosition(containerBlocks[container], pos)) {
            return false;
        }
        pos += inContainer % big;
    } else {
        if (!bigBlockPosition(block, pos)) {
            return false;
        }
        pos += offset;
    }
    // From here on the result is true even if the file ends inside the range; the remainder is
    // filled with zeros.
    const unsigned long got = readAt(pos, data, n);
    std::memset(data + got, 0, n - got);
    return true;
}

std::unique_ptr<StreamIO> StorageIO::streamIO(const std::string& path, bool create, long streamSize) {
    if (path.empty()) {
        return nullptr;
    }
    // This has to be asked before the entry is made, because afterwards a new entry and an old one
    // look alike. An existing stream keeps its size whatever streamSize says.
    const bool existed = dirTree.entry(path) != nullptr;
    DirEntry* e = create
                      ? dirTree.entry(path, true, static_cast<long>(header.bigBlockSize()), this, streamSize)
                      : dirTree.entry(path);
    if (e == nullptr || e->isStorage) {
        return nullptr;
    }
    const bool sized = create && !existed && streamSize > 0;
    if (sized) {
        // The size asked for is given blocks (zeros) at once: an entry whose size has no chain
        // behind it is refused by other readers, and the caller may never write.
        e->size = 0;
    }
    auto result = std::make_unique<StreamIO>(this, e);
    result->fullNameText = path;
    if (sized) {
        result->setSize(static_cast<unsigned long>(streamSize));
        flush();
    }
    return result;
}

Storage::Storage(const char* fileName) : io(std::make_unique<StorageIO>(this, fileName)) {}

Storage::Storage(std::iostream* stream) : io(std::make_unique<StorageIO>(this, stream)) {}

Storage::~Storage() = default;

bool Storage::open(bool writeAccess, bool create) {
    return io->open(writeAccess, create);
}

void Storage::close() {
    io->close();
}

int Storage::result() const {
    return io->resultCode;
}

bool Storage::isWriteable() const {
    return io->writeable;
}

bool Storage::exists(const std::string& path) {
    return io->dirTree.entry(path) != nullptr;
}

bool Storage::isDirectory(const std::string& path) {
    const DirEntry* e = io->dirTree.entry(path);
    return e != nullptr && e->isStorage;
}

// A missing path and a path that names a stream both give an empty list, just like a storage
// without children.
std::list<std::string> Storage::entries(const std::string& path) {
    std::list<std::string> result;
    DirEntry* e = io->dirTree.entry(path);
    if (e != nullptr && e->isStorage) {
        for (unsigned long child : io->dirTree.children(io->dirTree.indexOf(e))) {
            result.push_back(io->dirTree.entries[child].name);
        }
    }
    return result;
}

std::list<std::string> Storage::GetAllStreams(const std::string& path) {
    std::list<std::string> result;
    const DirEntry* e = io->dirTree.entry(path);
    if (e != nullptr && e->isStorage) {
        CollectStreams(result, &io->dirTree, e, path);
    }
    return result;
}

// Block counts are table entries, not blocks present in the file. One 512-byte table block reports
// 128 big blocks, and a file opened without a small-block table reports 128 small ones, all
// unused.
void Storage::GetStats(unsigned long& entries, unsigned long& unusedEntries, unsigned long& bigBlocks,
                       unsigned long& unusedBigBlocks, unsigned long& smallBlocks,
                       unsigned long& unusedSmallBlocks) {
    const std::vector<DirEntry>& all = io->dirTree.entries;
    entries = all.size();
    unusedEntries = static_cast<unsigned long>(
        std::count_if(all.begin(), all.end(), [](const DirEntry& e) { return !e.inUse; }));
    bigBlocks = io->bbat.count();
    unusedBigBlocks = io->bbat.unusedCount();
    smallBlocks = io->sbat.count();
    unusedSmallBlocks = io->sbat.unusedCount();
}

// The entry is remembered by its index, because the directory keeps its entries in a vector and a
// pointer would not survive the vector growing.
StreamIO::StreamIO(StorageIO* io, DirEntry* entry)
    : io(io),
      entryIndex(io->dirTree.indexOf(entry)),
      eofFlag(false),
      failFlag(false),
      position(0),
      cache(std::make_unique<unsigned char[]>(kCacheSize)),
      cacheSize(0),
      cachePos(0) {
    if (entry != nullptr) {
        // The size alone decides which table the start block belongs to. With the threshold of
        // 4096 that valid() demands, 4095 bytes live in small blocks and 4096 in big ones.
        const bool small = entry->size < io->header.smallThreshold;
        blocks = small ? io->sbat.follow(entry->startBlock) : io->bbat.follow(entry->startBlock);
        // A damaged entry may claim far more bytes than its chain holds. Written to, such a stream
        // is taken at what its chain holds (still on its side of the threshold): otherwise a write
        // at its end would first fill gigabytes of new blocks.
        const unsigned long unit = small ? io->header.smallBlockSize() : io->header.bigBlockSize();
        const unsigned long held = blocks.size() * unit;
        if (io->writeable && entry->size > held) {
            // Crossing the threshold here would make the start block be looked up in the wrong
            // table. An entry that claims 1000000 bytes over three 512-byte blocks holds 1536 but
            // is set to 4096; a small one with two 64-byte blocks is set to 128.
            entry->size = small ? held : std::max<unsigned long>(held, io->header.smallThreshold);
            io->dirTree.markAsDirty(entryIndex, static_cast<long>(io->header.bigBlockSize()));
        }
    }
}

// The entry is looked up on each call, so a size changed elsewhere is seen at once.
unsigned long StreamIO::size() const {
    const DirEntry* e = io->dirTree.entry(entryIndex);
    return e != nullptr ? e->size : 0;
}

unsigned long StreamIO::read(unsigned long pos, unsigned char* data, unsigned long maxlen) {
    if (data == nullptr || maxlen == 0) {
        return 0;
    }
    const unsigned long total = size();
    if (pos >= total) {
        return 0;
    }
    maxlen = std::min(maxlen, total - pos);
    const bool small = total < io->header.smallThreshold;
    const unsigned long unit = small ? io->header.smallBlockSize() : io->header.bigBlockSize();
    // The position is split into a block of the chain and an offset in it: with 512-byte blocks,
    // position 1300 is byte 276 of the third block.
    std::size_t i = pos / unit;
    unsigned long offset = pos % unit;
    unsigned long copied = 0;
    while (i < blocks.size() && copied < maxlen) {
        // Big blocks that follow each other in the file are read in one go, as long as they
        // start inside the file (the stream ends at the first one that does not).
        std::size_t run = 1;
        // For a chain that begins 10, 11, 12, 40, a read of 2000 bytes from offset 100 takes 3 x
        // 512 - 100 = 1436 bytes in one go and continues at block 40. Small blocks go one at a
        // time, since neighbours may lie in container blocks that are far apart.
        if (!small) {
            while (i + run < blocks.size() && blocks[i + run] == blocks[i] + run &&
                   run * unit - offset < maxlen - copied && io->bigBlockInFile(blocks[i + run])) {
                ++run;
            }
        }
        const unsigned long n = std::min(maxlen - copied, run * unit - offset);
        if (!io->readBlockPart(small, blocks[i], offset, data + copied, n)) {
            break;
        }
        copied += n;
        // Only the first block is entered in the middle; later ones are read from their start.
        offset = 0;
        i += run;
    }
    return copied;
}

unsigned long StreamIO::read(unsigned char* data, unsigned long maxlen) {
    const unsigned long n = read(position, data, maxlen);
    // The position moves by what was really read, so it stays put at the end of the stream or
    // where the chain breaks off.
    position += n;
    return n;
}

void StreamIO::updateCache() {
    // The mask rounds down to a multiple of the cache size and works only while that size is a
    // power of two: position 5000 gives a window that starts at 4096.
    cachePos = position & ~static_cast<unsigned long>(kCacheSize - 1);
    const unsigned long total = size();
    cacheSize = cachePos < total ? read(cachePos, cache.get(), std::min(kCacheSize, total - cachePos)) : 0;
}

int StreamIO::getch() {
    if (position >= size()) {
        return -1;
    }
    if (cacheSize == 0 || position < cachePos || position >= cachePos + cacheSize) {
        updateCache();
        // The refill can come back short when the chain ends before the size the entry claims.
        // Without this second test a byte that was not read would be returned.
        if (position < cachePos || position >= cachePos + cacheSize) {
            return -1;
        }
    }
    // The cache holds unsigned bytes, so results run from 0 to 255 and cannot be confused with the
    // -1 for the end.
    return cache[position++ - cachePos];
}

Stream::Stream(Storage* storage, const std::string& path, bool create, long streamSize)
    : io(storage != nullptr ? storage->io->streamIO(path, create, static_cast<std::int32_t>(streamSize))
                            : nullptr) {}

Stream::~Stream() = default;

std::string Stream::fullName() const {
    return io ? io->fullNameText : std::string();
}

unsigned long Stream::tell() const {
    return io ? io->tell() : 0;
}

void Stream::seek(unsigned long pos) {
    if (io) {
        io->seek(pos);
    }
}

unsigned long Stream::size() const {
    return io ? io->size() : 0;
}

unsigned long Stream::read(unsigned char* data, unsigned long maxlen) {
    return io ? io->read(data, maxlen) : 0;
}

// -1 marks the end of an open stream; without an engine the result is 0.
int Stream::getch() {
    return io ? io->getch() : 0;
}

bool Stream::eof() const {
    return io ? io->eofFlag : false;
}

// This tells only whether the stream was opened. A read that breaks off shows in its byte count,
// not here.
bool Stream::fail() const {
    return !io;
}

}  // namespace POLE

// Writing side of the compound-file storage: creating a file, block writes, growing the file and
// its allocation table (with the meta-allocation chain past 109 table blocks), stream writes and
// resizes that move a stream between small and big blocks, the flush and deletion by path.
#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>

#include "common/resources/pole_storage.h"

namespace POLE {

void StorageIO::create() {
    resetStructures();
    fileSize = 0;
    ownStream_ = std::make_unique<std::fstream>(
        fileName, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    stream = ownStream_.get();
    if (stream->good()) {
        opened = true;
        resultCode = Storage::ResultOk;
        return;
    }
    std::cerr << "Can't create " << fileName << std::endl;
    resultCode = Storage::ResultOpenFailed;
    // No stream, as after close: writes then do nothing and report nothing written.
    ownStream_.reset();
    stream = nullptr;
}

void StorageIO::init() {
    const auto big = static_cast<long>(header.bigBlockSize());
    bbat.unitSize = header.bigBlockSize();
    sbat.unitSize = header.smallBlockSize();
    header.batBlocks[0] = 0;
    header.batCount = 1;
    header.dirStart = 1;
    header.sbatStart = 2;
    header.sbatCount = 1;
    header.dirty = true;
    // Block 0 holds the table itself and is marked as such, so that other readers do not take it
    // for a chain of data.
    bbat.set(0, FATSECT);
    for (unsigned long block = 1; block <= 3; ++block) {
        bbat.set(block, ENDOFCHAIN);
    }
    for (unsigned long block = 0; block <= 3; ++block) {
        bbat.markAsDirty(block, big);
    }
    // The small-block table's block is written at the first flush, as free entries: readers that
    // load that table whenever a small stream (even an empty one) is opened need it in the file.
    sbat.markAsDirty(0, big);
    containerBlocks = bbat.follow(3);
    mbatDirty = false;
}

unsigned long StorageIO::writeAt(unsigned long pos, const unsigned char* data, unsigned long n) {
    if (stream == nullptr || data == nullptr || n == 0) {
        return 0;
    }
    stream->clear();
    if (!stream->good()) {
        return 0;
    }
    stream->seekp(static_cast<std::streamoff>(pos));
    stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    const bool ok = stream->good();
    stream->clear();
    if (!ok) {
        return 0;
    }
    fileSize = std::max(fileSize, pos + n);
    return n;
}

unsigned long StorageIO::saveBigBlocks(std::vector<unsigned long> blocks, unsigned long offset,
                                       unsigned char* data, unsigned long len) {
    if (data == nullptr || len == 0 || blocks.empty() || stream == nullptr) {
        return 0;
    }
    stream->clear();
    if (!stream->good()) {
        return 0;
    }
    const unsigned long big = header.bigBlockSize();
    unsigned long written = 0;
    for (unsigned long block : blocks) {
        if (written >= len || offset >= big || block >= ULONG_MAX / big - 1) {
            break;
        }
        const unsigned long pos = offset + (block + 1) * big;
        const unsigned long n = std::min(big - offset, len - written);
        writeAt(pos, data + written, n);
        written += n;
        offset = 0;
    }
    return written;
}

unsigned long StorageIO::saveBigBlock(unsigned long block, unsigned long offset, unsigned char* data,
                                      unsigned long len) {
    return saveBigBlocks(std::vector<unsigned long>{block}, offset, data, len);
}

unsigned long StorageIO::saveSmallBlocks(std::vector<unsigned long> blocks, unsigned long offset,
                                         unsigned char* data, unsigned long len, long startAt) {
    if (data == nullptr || len == 0 || blocks.empty() || stream == nullptr || startAt < 0 ||
        static_cast<unsigned long>(startAt) >= blocks.size()) {
        return 0;
    }
    stream->clear();
    if (!stream->good()) {
        return 0;
    }
    const unsigned long big = header.bigBlockSize();
    const unsigned long small = header.smallBlockSize();
    unsigned long written = 0;
    for (std::size_t k = static_cast<std::size_t>(startAt); k < blocks.size() && written < len; ++k) {
        if (blocks[k] > ULONG_MAX / small || offset >= small) {
            break;
        }
        const unsigned long pos = blocks[k] * small;
        const unsigned long container = pos / big;
        if (container >= containerBlocks.size()) {
            break;
        }
        const unsigned long n = std::min(small - offset, len - written);
        saveBigBlock(containerBlocks[container], offset + pos % big, data + written, n);
        written += n;
        offset = 0;
    }
    return written;
}

unsigned long StorageIO::saveSmallBlock(unsigned long block, unsigned long offset, unsigned char* data,
                                        unsigned long len) {
    return saveSmallBlocks(std::vector<unsigned long>{block}, offset, data, len, 0);
}

unsigned long StorageIO::ExtendFile(std::vector<unsigned long>* chain) {
    const auto big = static_cast<long>(header.bigBlockSize());
    const unsigned long perBlock = header.bigBlockSize() / 4;
    const unsigned long i = bbat.unused();
    bbat.set(i, ENDOFCHAIN);
    while (i / perBlock >= header.batCount) {
        addbbatBlock();
    }
    bbat.markAsDirty(i, big);
    if (!chain->empty()) {
        bbat.set(chain->back(), i);
        bbat.markAsDirty(chain->back(), big);
    }
    chain->push_back(i);
    return i;
}

void StorageIO::addbbatBlock() {
    const auto big = static_cast<long>(header.bigBlockSize());
    const unsigned long i = bbat.unused();
    // Table blocks are marked as table blocks and meta blocks as meta blocks: readers that check
    // the marks reject a file that mixes them up.
    bbat.set(i, FATSECT);
    bbat.markAsDirty(i, big);
    if (header.batCount < kHeaderBatBlocks) {
        header.batBlocks[header.batCount] = i;
    } else {
        mbatDirty = true;
        mbatEntries.push_back(i);
        const unsigned long perMeta = header.bigBlockSize() / 4 - 1;
        if ((header.batCount - kHeaderBatBlocks) / perMeta == mbatBlocks.size()) {
            const unsigned long j = bbat.unused();
            bbat.set(j, DIFSECT);
            bbat.markAsDirty(j, big);
            mbatBlocks.push_back(j);
            if (header.mbatCount == 0) {
                header.mbatStart = j;
            }
            ++header.mbatCount;
        }
    }
    ++header.batCount;
    header.dirty = true;
}

void StorageIO::flushbbat() {
    bbat.flush(getbbatBlocks(false), this, static_cast<long>(header.bigBlockSize()));
}

void StorageIO::flushsbat() {
    sbat.flush(bbat.follow(header.sbatStart), this, static_cast<long>(header.bigBlockSize()));
}

void StorageIO::flush() {
    if (stream == nullptr) {
        return;
    }
    const unsigned long big = header.bigBlockSize();
    if (header.dirty) {
        unsigned char buffer[kHeaderSize];
        header.save(buffer);
        writeAt(0, buffer, kHeaderSize);
    }
    if (bbat.isDirty()) {
        flushbbat();
    }
    if (sbat.isDirty()) {
        flushsbat();
    }
    if (dirTree.isDirty()) {
        const unsigned long containerStart = containerBlocks.empty() ? FREESECT : containerBlocks.front();
        dirTree.flush(bbat.follow(header.dirStart), this, static_cast<long>(big), containerStart,
                      static_cast<unsigned long>(containerBlocks.size()) * big);
    }
    if (mbatDirty && !mbatBlocks.empty()) {
        const unsigned long perMeta = big / 4 - 1;
        std::vector<unsigned char> buffer(mbatBlocks.size() * big, 0xFF);
        for (std::size_t k = 0; k < mbatBlocks.size(); ++k) {
            unsigned char* block = buffer.data() + k * big;
            for (unsigned long w = 0; w < perMeta && k * perMeta + w < mbatEntries.size(); ++w) {
                writeU32(block + 4 * w, mbatEntries[k * perMeta + w]);
            }
            writeU32(block + 4 * perMeta, k + 1 < mbatBlocks.size() ? mbatBlocks[k + 1] : ENDOFCHAIN);
        }
        saveBigBlocks(mbatBlocks, 0, buffer.data(), static_cast<unsigned long>(buffer.size()));
        mbatDirty = false;
    }
    // The file ends after the last block the table allocates, and on a block boundary: blocks
    // written short (the directory's last one, a partly used container block) or not yet written
    // (the container of a new file) would leave it ending earlier, and readers that read whole
    // blocks, or check every allocated block against the file's length, refuse such a file.
    unsigned long end = fileSize;
    for (unsigned long i = bbat.count(); i > 0; --i) {
        if (bbat[i - 1] != FREESECT) {
            end = std::max(end, (i + 1) * big);
            break;
        }
    }
    if (end % big != 0) {
        end += big - end % big;
    }
    if (end > fileSize) {
        const std::vector<unsigned char> zeros(end - fileSize, 0);
        writeAt(fileSize, zeros.data(), static_cast<unsigned long>(zeros.size()));
    }
    stream->flush();
    stream->clear();
}

void StorageIO::freeChain(AllocTable& table, const std::vector<unsigned long>& chain) {
    const auto big = static_cast<long>(header.bigBlockSize());
    for (unsigned long block : chain) {
        table.set(block, FREESECT);
        table.markAsDirty(block, big);
    }
}

bool StorageIO::deleteByName(const std::string& path) {
    if (path.empty() || !writeable) {
        return false;
    }
    DirEntry* e = dirTree.entry(path);
    if (e == nullptr) {
        return false;
    }
    deleting_.assign(dirTree.entryCount(), false);
    if (e->isStorage) {
        deleteNode(e, path);
    } else {
        deleteLeaf(e, path);
    }
    deleting_.clear();
    flush();
    return true;
}

void StorageIO::deleteNode(DirEntry* entry, const std::string& path) {
    const unsigned long index = dirTree.indexOf(entry);
    const unsigned long count = dirTree.entryCount();
    if (index >= count) {
        return;
    }
    deleting_.resize(count, false);
    deleting_[index] = true;
    const std::string prefix = !path.empty() && path.back() == '/' ? path : path + "/";
    for (unsigned long rounds = 0; rounds < count; ++rounds) {
        const unsigned long child = dirTree.entries[index].child;
        if (child == 0 || child >= count) {
            break;
        }
        DirEntry* c = &dirTree.entries[child];
        const std::string childPath = prefix + c->name;
        if (c->isStorage && !deleting_[child]) {
            deleteNode(c, childPath);
        } else if (c->isStorage) {
            // A storage linked below itself: unlink it here, its own walk is already running.
            dirTree.deleteEntry(c, childPath, static_cast<long>(header.bigBlockSize()));
        } else {
            deleteLeaf(c, childPath);
        }
    }
    dirTree.deleteEntry(entry, path, static_cast<long>(header.bigBlockSize()));
}

void StorageIO::deleteLeaf(DirEntry* entry, const std::string& path) {
    if (entry->size < header.smallThreshold) {
        freeChain(sbat, sbat.follow(entry->startBlock));
    } else {
        freeChain(bbat, bbat.follow(entry->startBlock));
    }
    dirTree.deleteEntry(entry, path, static_cast<long>(header.bigBlockSize()));
}

bool Storage::deleteByName(const std::string& path) {
    return io->deleteByName(path);
}

unsigned long StreamIO::write(unsigned long pos, unsigned char* data, unsigned long len) {
    if (data == nullptr || len == 0 || !io->writeable || io->dirTree.entry(entryIndex) == nullptr ||
        pos > ULONG_MAX - len) {
        return 0;
    }
    const unsigned long end = pos + len;
    const unsigned long oldSize = io->dirTree.entry(entryIndex)->size;
    if (oldSize < end) {
        resize(end);
        // A write beyond the end leaves a gap that must read as zeros, not as whatever a reused
        // block held before.
        fillZeros(oldSize, pos);
    }
    const auto bigSize = static_cast<long>(io->header.bigBlockSize());
    const unsigned long big = io->header.bigBlockSize();
    const unsigned long small = io->header.smallBlockSize();
    const unsigned long perTableBlock = big / 4;
    unsigned long written = 0;
    if (io->dirTree.entry(entryIndex)->size < io->header.smallThreshold) {
        while ((end - 1) / small >= blocks.size()) {
            const unsigned long i = io->sbat.unused();
            if (!blocks.empty()) {
                io->sbat.set(blocks.back(), i);
                io->sbat.markAsDirty(blocks.back(), bigSize);
            }
            io->sbat.set(i, ENDOFCHAIN);
            io->sbat.markAsDirty(i, bigSize);
            blocks.push_back(i);
            // The small-block table's own chain is measured as it stands rather than trusted to
            // `sbatCount`, so the table never holds more entries than its blocks carry.
            std::vector<unsigned long> tableChain = io->bbat.follow(io->header.sbatStart);
            while (i / perTableBlock >= tableChain.size()) {
                io->ExtendFile(&tableChain);
                if (tableChain.size() == 1) {
                    io->header.sbatStart = tableChain.front();
                }
                io->header.sbatCount = static_cast<unsigned long>(tableChain.size());
                io->header.dirty = true;
            }
            while (i * small / big >= io->containerBlocks.size()) {
                io->ExtendFile(&io->containerBlocks);
                io->dirTree.markAsDirty(0, bigSize);
            }
        }
        written = io->saveSmallBlocks(blocks, pos % small, data, len, static_cast<long>(pos / small));
    } else {
        while ((end - 1) / big >= blocks.size()) {
            io->ExtendFile(&blocks);
        }
        unsigned long offset = pos % big;
        for (std::size_t k = pos / big; k < blocks.size() && written < len; ++k) {
            const unsigned long n = std::min(len - written, big - offset);
            io->saveBigBlock(blocks[k], offset, data + written, n);
            written += n;
            offset = 0;
        }
    }
    DirEntry* e = io->dirTree.entry(entryIndex);
    if (!blocks.empty() && blocks.front() != e->startBlock) {
        e->startBlock = blocks.front();
        io->dirTree.markAsDirty(entryIndex, bigSize);
    }
    position = pos + len;
    cacheSize = 0;  // the cached bytes may be the ones just written over
    return written;
}

unsigned long StreamIO::write(unsigned char* data, unsigned long len) {
    return write(position, data, len);
}

void StreamIO::setSize(unsigned long newSize) {
    const DirEntry* e = io->dirTree.entry(entryIndex);
    if (!io->writeable || e == nullptr) {
        return;
    }
    const unsigned long oldSize = e->size;
    resize(newSize);
    // Without blocks behind the new bytes the stream would claim more than its chain holds, which
    // other readers refuse and our own reader cuts short.
    fillZeros(oldSize, newSize);
}

void StreamIO::fillZeros(unsigned long from, unsigned long to) {
    if (from >= to) {
        return;
    }
    const unsigned long kept = position;
    std::vector<unsigned char> zeros(std::min<unsigned long>(to - from, 64 * 1024), 0);
    for (unsigned long at = from; at < to;) {
        const unsigned long n = std::min<unsigned long>(to - at, static_cast<unsigned long>(zeros.size()));
        if (write(at, zeros.data(), n) != n) {
            break;
        }
        at += n;
    }
    position = kept;
}

void StreamIO::resize(unsigned long newSize) {
    DirEntry* e = io->dirTree.entry(entryIndex);
    if (!io->writeable || e == nullptr) {
        return;
    }
    const auto bigSize = static_cast<long>(io->header.bigBlockSize());
    const unsigned long threshold = io->header.smallThreshold;
    const unsigned long oldSize = e->size;
    if (newSize == 0 && oldSize != 0) {
        // An empty stream has no chain: its blocks go back, its start is the end of chain.
        io->freeChain(oldSize < threshold ? io->sbat : io->bbat, blocks);
        blocks.clear();
        e->startBlock = ENDOFCHAIN;
        e->size = 0;
        io->dirTree.markAsDirty(entryIndex, bigSize);
        position = 0;
        cacheSize = 0;
        return;
    }
    if ((oldSize < threshold) == (newSize < threshold)) {
        if (oldSize != newSize) {
            e->size = newSize;
            io->dirTree.markAsDirty(entryIndex, bigSize);
        }
        return;
    }
    // The stream's bytes are read while the entry still has its old size and chain, so they
    // come from the blocks of the old kind.
    std::vector<unsigned char> keep(std::min(oldSize, newSize));
    const unsigned long kept =
        keep.empty() ? 0 : read(0, keep.data(), static_cast<unsigned long>(keep.size()));
    io->freeChain(oldSize < threshold ? io->sbat : io->bbat, blocks);
    blocks.clear();
    e->startBlock = FREESECT;
    e->size = newSize;
    io->dirTree.markAsDirty(entryIndex, bigSize);
    const unsigned long oldPosition = position;
    write(0, keep.data(), kept);
    // A position beyond the new end moves to the end.
    position = oldPosition <= newSize ? oldPosition : newSize;
    cacheSize = 0;
}

void StreamIO::flush() {
    io->flush();
}

unsigned long Stream::write(unsigned char* data, unsigned long len) {
    return io ? io->write(data, len) : 0;
}

void Stream::setSize(long newSize) {
    if (io && newSize >= 0) {
        io->setSize(static_cast<unsigned long>(newSize));
    }
}

void Stream::flush() {
    if (io) {
        io->flush();
    }
}

}  // namespace POLE

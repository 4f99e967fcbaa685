// The compound-file storage: POLE::Storage opens an OLE2 file (on a path or over a caller's
// iostream), checks its header and loads its tables and directory; POLE::Stream reads one stream
// through big or small blocks. One storage serves one thread at a time; it takes no locks and
// reports failures through its result code and empty results, never by exceptions or messages.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/resources/pole_dir_tree.h"
#include "common/resources/pole_format.h"

namespace POLE {

class Storage;
class StreamIO;

// The engine behind a Storage: reading, and writing for a storage opened for writing. Its state
// is open to the stream engine, the directory and the utilities.
class StorageIO {
public:
    StorageIO(Storage* owner, const char* fileName);
    StorageIO(Storage* owner, std::iostream* stream);
    ~StorageIO();
    StorageIO(const StorageIO&) = delete;
    StorageIO& operator=(const StorageIO&) = delete;

    // Closes the storage if it is open and loads it again; true when the result is Storage::ResultOk.
    // With `create` on a file path, a new empty file replaces the file instead.
    bool open(bool writeAccess, bool create = false);
    void load(bool writeAccess);
    // Releases a stream the storage opened itself; an external stream stays open and loaded.
    void close();

    // The numbers of the big-block table's own blocks: the header's, then (when loading) those
    // gathered from the meta-allocation chain, else the ones gathered before.
    std::vector<unsigned long> getbbatBlocks(bool loading);

    // Block readers: they return the bytes read and 0 for a null buffer, no room or no blocks.
    unsigned long loadBigBlocks(const std::vector<unsigned long>& blocks, unsigned char* data,
                                unsigned long maxlen);
    unsigned long loadBigBlock(unsigned long block, unsigned char* data, unsigned long maxlen);
    unsigned long loadSmallBlocks(const std::vector<unsigned long>& blocks, unsigned char* data,
                                  unsigned long maxlen);
    unsigned long loadSmallBlock(unsigned long block, unsigned char* data, unsigned long maxlen);

    // A stream engine for the entry at `path` when it names an entry that is not a storage; with
    // `create` the entry is made first when missing, `streamSize` bytes long.
    std::unique_ptr<StreamIO> streamIO(const std::string& path, bool create = false, long streamSize = 0);

    // Writing side.
    // Opens the file for reading and writing, truncated; result ResultOk or ResultOpenFailed.
    void create();
    // The structures of a new file: table, directory, small-block table and container in blocks 0-3.
    void init();
    // Writes the header, the changed table and directory blocks and the meta-allocation chain.
    void flush();
    void flushbbat();
    void flushsbat();
    // Block writers: they return the bytes written, 0 for a null buffer, no length, no blocks or
    // a stream that stays in error.
    unsigned long saveBigBlock(unsigned long block, unsigned long offset, unsigned char* data,
                               unsigned long len);
    unsigned long saveBigBlocks(std::vector<unsigned long> blocks, unsigned long offset, unsigned char* data,
                                unsigned long len);
    unsigned long saveSmallBlock(unsigned long block, unsigned long offset, unsigned char* data,
                                 unsigned long len);
    unsigned long saveSmallBlocks(std::vector<unsigned long> blocks, unsigned long offset,
                                  unsigned char* data, unsigned long len, long startAt);
    // Appends a new big block to the chain and returns its number.
    unsigned long ExtendFile(std::vector<unsigned long>* chain);
    // One more big-block table block, in the header's list or the meta-allocation chain.
    void addbbatBlock();
    // Deletes the entry at `path` with everything below it and flushes; false when read-only or
    // when the path names nothing.
    bool deleteByName(const std::string& path);
    void deleteNode(DirEntry* entry, const std::string& path);
    void deleteLeaf(DirEntry* entry, const std::string& path);
    // Frees a chain in the table it belongs to, marking the table blocks it touches.
    void freeChain(AllocTable& table, const std::vector<unsigned long>& chain);

    // Copies `n` bytes of a stream that lie at `offset` inside big block `block` (small == false)
    // or small block `block`. Bytes the file does not hold read as zeros, but false is returned
    // without copying when the block starts beyond the file: the stream ends there.
    bool readBlockPart(bool small, unsigned long block, unsigned long offset, unsigned char* data,
                       unsigned long n);

    // True when the big block starts inside the file.
    bool bigBlockInFile(unsigned long block) const;

    Storage* owner;
    std::string fileName;
    std::iostream* stream = nullptr;
    int resultCode = 0;
    bool opened = false;
    unsigned long fileSize = 0;
    bool writeable = false;
    Header header;
    DirTree dirTree{512};
    AllocTable bbat;
    AllocTable sbat;
    std::vector<unsigned long> containerBlocks;
    std::vector<unsigned long> mbatBlocks;
    std::vector<unsigned long> mbatEntries;
    bool mbatDirty = false;
    bool externalStream = false;

private:
    // Whole big blocks of a chain, read into one buffer. Blocks from the first one that starts
    // beyond the end of the file are left out, so the buffer never outgrows the file.
    std::vector<unsigned char> readChain(std::vector<unsigned long> blocks);
    // The byte position of a big block, or false when it does not start inside the file.
    bool bigBlockPosition(unsigned long block, unsigned long& pos) const;
    // Reads `n` bytes at `pos`, cut at the end of the file; returns the bytes read.
    unsigned long readAt(unsigned long pos, unsigned char* data, unsigned long n);
    // Writes `n` bytes at `pos` and raises fileSize; returns the bytes written.
    unsigned long writeAt(unsigned long pos, const unsigned char* data, unsigned long n);
    // Entries being deleted, so that a storage reached again through its own links ends the walk.
    std::vector<bool> deleting_;
    void resetStructures();

    std::unique_ptr<std::iostream> ownStream_;
};

class Storage {
public:
    enum { ResultOk = 0, ResultOpenFailed = 1, ResultNotCompound = 2, ResultBadHeader = 3 };

    // A closed storage on a file path.
    explicit Storage(const char* fileName);
    // A closed storage over a stream that the caller owns and keeps open for the storage's life.
    explicit Storage(std::iostream* stream);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Loads the file, opening it for reading (and writing when asked); true when it is open.
    // With `create` on a file path, makes a new empty file there, open for writing.
    bool open(bool writeAccess = false, bool create = false);
    void close();
    int result() const;
    bool isWriteable() const;
    // Deletes the stream or the storage (with everything below it) at `path` and flushes.
    bool deleteByName(const std::string& path);

    bool exists(const std::string& path);
    bool isDirectory(const std::string& path);
    // Names of the children of the storage at `path`, in tree order.
    std::list<std::string> entries(const std::string& path);
    // Every stream below the storage at `path`, as `path` followed by the stream's path below it.
    std::list<std::string> GetAllStreams(const std::string& path);
    void GetStats(unsigned long& entries, unsigned long& unusedEntries, unsigned long& bigBlocks,
                  unsigned long& unusedBigBlocks, unsigned long& smallBlocks,
                  unsigned long& unusedSmallBlocks);

    std::unique_ptr<StorageIO> io;
};

// The reading engine of one stream: its chain, position and a one-block read cache for getch.
class StreamIO {
public:
    static constexpr unsigned long kCacheSize = 4096;

    StreamIO(StorageIO* io, DirEntry* entry);

    // The entry's current size; 0 once the entry is gone.
    unsigned long size() const;
    // Reads up to maxlen bytes at pos, without moving the position.
    unsigned long read(unsigned long pos, unsigned char* data, unsigned long maxlen);
    // Reads at the position and advances it.
    unsigned long read(unsigned char* data, unsigned long maxlen);
    void seek(unsigned long pos) { position = pos; }
    unsigned long tell() const { return position; }
    // The next byte, or -1 at the end.
    int getch();
    void updateCache();

    // Writing side: nothing happens on a read-only storage. Writing past the size grows the
    // stream first; crossing the small-stream threshold moves its bytes to blocks of the other
    // kind. Both writes leave the position after the bytes written.
    unsigned long write(unsigned long pos, unsigned char* data, unsigned long len);
    unsigned long write(unsigned char* data, unsigned long len);
    // Bytes a stream gains read as zeros, so that its chain always holds its whole size.
    void setSize(unsigned long newSize);
    // The storage's flush.
    void flush();

private:
    // The size change alone: the entry's size, and the move between block kinds.
    void resize(unsigned long newSize);
    // Writes zeros over [from, to) without moving the position.
    void fillZeros(unsigned long from, unsigned long to);

public:
    StorageIO* io;
    unsigned long entryIndex;
    std::string fullNameText;
    bool eofFlag;
    bool failFlag;
    std::vector<unsigned long> blocks;
    unsigned long position;
    std::unique_ptr<unsigned char[]> cache;
    unsigned long cacheSize;
    unsigned long cachePos;
};

class Stream {
public:
    // Opens the stream at `path`; without such a stream (or for a storage) it has no engine.
    // With `create` on a storage open for writing, a missing stream is made with every missing
    // storage on its way; `streamSize` is taken as a 32-bit signed value.
    Stream(Storage* storage, const std::string& path, bool create = false, long streamSize = 0);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::string fullName() const;
    unsigned long tell() const;
    void seek(unsigned long pos);
    unsigned long size() const;
    unsigned long read(unsigned char* data, unsigned long maxlen);
    int getch();
    bool eof() const;
    bool fail() const;
    // Writing at the position; 0 without engine. Neither write nor setSize flushes.
    unsigned long write(unsigned char* data, unsigned long len);
    // Ignored when negative.
    void setSize(long newSize);
    void flush();

    std::unique_ptr<StreamIO> io;
};

}  // namespace POLE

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

// The reading engine behind a Storage. Its state is open to the stream engine and the utilities.
class StorageIO {
public:
    StorageIO(Storage* owner, const char* fileName);
    StorageIO(Storage* owner, std::iostream* stream);
    ~StorageIO();
    StorageIO(const StorageIO&) = delete;
    StorageIO& operator=(const StorageIO&) = delete;

    // Closes the storage if it is open and loads it again; true when the result is Storage::ResultOk.
    bool open(bool writeAccess);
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

    // A stream engine for the entry at `path` when it names an entry that is not a storage.
    std::unique_ptr<StreamIO> streamIO(const std::string& path);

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
    bool open(bool writeAccess = false);
    void close();
    int result() const;
    bool isWriteable() const;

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
    Stream(Storage* storage, const std::string& path);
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

    std::unique_ptr<StreamIO> io;
};

}  // namespace POLE

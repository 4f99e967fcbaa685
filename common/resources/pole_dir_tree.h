// The directory of a compound file: 128-byte records of storages and streams, each storage's
// children kept as a search tree of sibling links. Lookups by path, listings and stream gathering
// walk those links with explicit stacks and visited marks, so crafted links cannot loop or recurse.
#pragma once

#include <array>
#include <list>
#include <string>
#include <vector>

namespace POLE {

class StorageIO;

class DirEntry {
public:
    // -1 when this name sorts before the other, 1 after, 0 when equal: a shorter name comes
    // first, names of equal length compare byte by byte as unsigned values.
    int compare(const DirEntry& other) const;
    int compare(const std::string& other) const;

    bool inUse = false;
    std::string name;
    bool isStorage = false;
    unsigned long size = 0;
    unsigned long startBlock = 0;
    unsigned long leftSibling = 0;
    unsigned long rightSibling = 0;
    unsigned long child = 0;

    // The record as read, for an entry the writer did not create: a rewrite keeps every field it
    // does not change (class id, state bits, times, the name's stored bytes, the high half of the
    // size, the colour) as the file had it.
    bool loaded = false;
    std::array<unsigned char, 128> record{};
};

class DirTree {
public:
    static constexpr unsigned long kEntrySize = 128;
    static constexpr unsigned long npos = ~0ul;

    // A directory holding only the root entry.
    explicit DirTree(long bigBlockSize);

    // Keeps one entry and makes it an empty root storage.
    void clear(long bigBlockSize);
    void markAsDirty(unsigned long index, long bigBlockSize);

    // Replaces every entry with the whole 128-byte records of the buffer, in record order.
    void load(unsigned char* buffer, unsigned long len);

    unsigned long entryCount() const { return entries.size(); }
    // Bytes the directory takes: entry count x 128.
    unsigned long size() const { return entries.size() * kEntrySize; }

    DirEntry* entry(unsigned long index);
    const DirEntry* entry(unsigned long index) const;
    // The entry at a path such as "/d/c" (the leading "/" is optional); null when none.
    DirEntry* entry(const std::string& path);
    // With `create`, the storages and the stream missing on the path are made, linked into their
    // parents' trees and given room in the directory chain; null when the storage is read-only.
    // The last part gets `streamSize`. Without `create`, the lookup above.
    DirEntry* entry(const std::string& path, bool create, long bigBlockSize, StorageIO* io, long streamSize);
    unsigned long indexOf(const DirEntry* e) const;

    // The first in-use storage, in index order, whose children include `index`; npos when none.
    unsigned long parent(unsigned long index) const;
    // The child tree of an in-use entry, in tree order.
    std::vector<unsigned long> children(unsigned long index) const;
    // "/" and the names of the storages above the entry and its own, joined with "/".
    std::string fullName(unsigned long index) const;
    // The in-use child named `name` of the entry at `index`, or 0. The search follows the tree
    // order; when that misses (files whose writers order siblings otherwise), every child is
    // compared. `closest` is the last entry the tree search visited.
    unsigned long find_child(unsigned long index, const std::string& name, unsigned long& closest) const;

    // Writing side.
    // The first entry not in use; a new, empty one is appended when all are in use.
    unsigned long unused();
    unsigned long unusedEntryCount() const;
    bool isDirty() const { return !changedBlocks.empty(); }
    // entryCount() x 128 bytes of records as stored. Storages the writer made lose their size
    // and start block here, in memory too; an entry read from the file keeps the bytes of every
    // field whose value is still the one read.
    void save(unsigned char* buffer);
    // Writes the changed directory blocks into `blocks` (the directory chain), with the root
    // record pointing at the small-block container.
    void flush(std::vector<unsigned long> blocks, StorageIO* io, long bigBlockSize,
               unsigned long containerStart, unsigned long containerSize);
    // The storage that holds the entry at `path` (all ones when the parent path names nothing)
    // and the sibling whose link leads to it (0 when it is the root of its tree, or not found).
    void findParentAndSib(unsigned long index, const std::string& path, unsigned long& parentIndex,
                          unsigned long& treeParent);
    // The entry on the name walk from `start` whose left or right link is `index`, or 0.
    unsigned long findSib(unsigned long index, unsigned long start);
    // Unlinks the entry from its sibling tree, putting its in-order successor in its place, and
    // marks it not in use. Its name, links and numbers stay in the record.
    void deleteEntry(DirEntry* entry, const std::string& path, long bigBlockSize);
    // One line per entry, to standard output.
    void debug() const;

    std::vector<DirEntry> entries;
    std::vector<unsigned long> changedBlocks;
};

// The name of a 128-byte record: the low byte of each UTF-16 unit up to the first zero or the
// stated length, without a leading control character ("\x05SummaryInformation").
std::string dirtree_record_name(const unsigned char* record);
// The parts of a path: one leading "/" skipped, cut at every "/", a trailing "/" adding none.
std::vector<std::string> dirtree_split_path(const std::string& path);
// The tree search among siblings from `start`: the index of the entry named `name`, or 0.
unsigned long dirtree_find_sibling(const DirTree* tree, unsigned long start, const std::string& name,
                                   unsigned long& closest);
// Appends the sibling tree at `start` in order (left, entry, right); each index at most once.
void dirtree_find_siblings(const DirTree* tree, std::vector<unsigned long>& result, unsigned long start);
// Appends `prefix` + name for every stream below `storage`, breadth first over each sibling tree,
// a sub-storage's streams (prefixed with its name and "/") where the sub-storage is met.
void CollectStreams(std::list<std::string>& result, const DirTree* tree, const DirEntry* storage,
                    const std::string& prefix);

}  // namespace POLE

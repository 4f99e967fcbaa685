// Writing side of the compound-file directory: entries created by path and linked into their
// parents' sibling trees, entries unlinked on deletion, the records as stored, and the flush of
// the directory blocks an edit changed.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "common/resources/pole_dir_tree.h"
#include "common/resources/pole_format.h"
#include "common/resources/pole_storage.h"

namespace POLE {

namespace {

// A stored name holds at most 31 characters and its terminator in the 64-byte field; a name of
// 32 would leave no terminator and a length other readers reject.
constexpr std::size_t kMaxStoredName = 31;

}  // namespace

// Freed slots are reused before the vector grows, which keeps the directory from getting longer
// after deletions. Growing may move every entry, so pointers and references taken earlier must not
// be used after this call.
unsigned long DirTree::unused() {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].inUse) {
            return static_cast<unsigned long>(i);
        }
    }
    DirEntry fresh;
    fresh.inUse = false;
    entries.push_back(fresh);
    return static_cast<unsigned long>(entries.size() - 1);
}

unsigned long DirTree::unusedEntryCount() const {
    return static_cast<unsigned long>(
        std::count_if(entries.begin(), entries.end(), [](const DirEntry& e) { return !e.inUse; }));
}

// Walks the path part by part as the plain lookup does, but creates what is missing and descends
// into it. On an empty directory "/d/c" makes storage d, then stream c inside it. An entry that
// already exists is returned unchanged, and `streamSize` is then ignored.
DirEntry* DirTree::entry(const std::string& path, bool create, long bigBlockSize, StorageIO* io,
                         long streamSize) {
    if (!create) {
        return entry(path);
    }
    if (path.empty() || entries.empty()) {
        return nullptr;
    }
    const std::vector<std::string> parts = dirtree_split_path(path);
    unsigned long index = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::string& part = parts[p];
        // Stays npos when find_child has no entry to offer as a neighbour, such as in a storage
        // without children; the linking below tells the cases apart by it.
        unsigned long closest = npos;
        const unsigned long found = find_child(index, part, closest);
        if (found != 0) {
            index = found;
            continue;
        }
        // Checked before anything is changed, so a read-only storage keeps its directory as it
        // was.
        if (io == nullptr || !io->writeable) {
            return nullptr;
        }
        const bool last = p + 1 == parts.size();
        const unsigned long n = unused();  // may append: take references only after this
        DirEntry& fresh = entries[n];
        // This also resets `loaded`, so save() builds a new record instead of starting from the
        // bytes of the deleted entry.
        fresh = DirEntry();  // a reused slot keeps nothing of the entry that had it
        fresh.inUse = true;
        fresh.name = part;
        fresh.isStorage = !last;
        fresh.size = last ? static_cast<unsigned long>(streamSize) : 0;
        // A new entry owns no blocks yet. For a storage, save() replaces this with FREESECT.
        fresh.startBlock = ENDOFCHAIN;
        fresh.child = FREESECT;

        DirEntry& storage = entries[index];
        // No neighbour was found, so the new entry becomes the root of the child tree. The old
        // child link moves to its right side rather than being dropped.
        if (closest >= entries.size()) {
            fresh.leftSibling = FREESECT;
            fresh.rightSibling = storage.child;
            storage.child = n;
            markAsDirty(index, bigBlockSize);
        } else {
            DirEntry& near = entries[closest];
            // The new entry takes the side of `near` on which the search ended and inherits the
            // link that was there. With near "b" and new "aa", the longer name sorts later and
            // goes to the right. The names cannot be equal, or find_child would have found the
            // entry.
            if (near.compare(fresh) < 0) {
                fresh.leftSibling = near.rightSibling;
                fresh.rightSibling = FREESECT;
                near.rightSibling = n;
            } else {
                fresh.rightSibling = near.leftSibling;
                fresh.leftSibling = FREESECT;
                near.leftSibling = n;
            }
            // The neighbour's link changed, and its record may lie in a different directory block
            // from the new one, so both are marked.
            markAsDirty(closest, bigBlockSize);
        }
        markAsDirty(n, bigBlockSize);

        // Room for the new record in the directory chain.
        const unsigned long big = static_cast<unsigned long>(bigBlockSize);
        const unsigned long perBlock = big / kEntrySize;
        std::vector<unsigned long> chain = io->bbat.follow(io->header.dirStart);
        // With 512-byte blocks, 4 records fit in each, so entry 4 needs a second block in the
        // chain. Without this, flush() would have no block to write the record to.
        while (perBlock > 0 && n / perBlock >= chain.size()) {
            const unsigned long i = io->bbat.unused();
            // Without a chain there is no last block to link from, so the header has to point at
            // the first one.
            if (chain.empty()) {
                io->header.dirStart = i;
                io->header.dirty = true;
            } else {
                io->bbat.set(chain.back(), i);
                io->bbat.markAsDirty(chain.back(), bigBlockSize);
            }
            // The new block ends the chain until another pass links one behind it.
            io->bbat.set(i, ENDOFCHAIN);
            io->bbat.markAsDirty(i, bigBlockSize);
            chain.push_back(i);
            // Each table block holds big / 4 links of 4 bytes, 128 for a 512-byte block. Block 130
            // therefore has its link in table block 1, and batCount must be at least 2. The loop
            // relies on addbbatBlock() raising batCount.
            while (i / (big / 4) >= io->header.batCount) {
                io->addbbatBlock();
            }
        }
        // The next part is looked up, or created, below the entry just made.
        index = n;
    }
    return entry(index);
}

namespace {

void writeName(unsigned char* record, const std::string& name) {
    // Clearing the whole field supplies the terminator and the zero high bytes, and removes the
    // tail of a longer old name.
    std::memset(record, 0, 64);
    const std::size_t length = std::min(name.size(), kMaxStoredName);
    for (std::size_t c = 0; c < length; ++c) {
        record[2 * c] = static_cast<unsigned char>(name[c]);
    }
    // The length is in bytes and includes the terminator: "abc" gives 8, and the longest stored
    // name, 31 characters, gives 64. A longer name is cut in the record only; the entry in memory
    // keeps all of it.
    writeU16(record + 64, 2 * (length + 1));
}

// Writes a 32-bit field when the value differs from what the record holds.
void update32(unsigned char* field, unsigned long value) {
    // unsigned long can be wider than 32 bits, so the value is masked to what the field can hold
    // before comparing.
    if (readU32(field) != (value & 0xFFFFFFFFul)) {
        writeU32(field, value);
    }
}

// The record of an entry read from the file: its own bytes, with each field the writer changed
// written anew.
void saveLoaded(const DirEntry& e, unsigned char* record, bool root) {
    std::memcpy(record, e.record.data(), DirTree::kEntrySize);
    // Compares decoded names, because e.name lacks any control prefix and the high bytes. An
    // unchanged "\x05SummaryInformation" thus matches and keeps its stored bytes; a raw comparison
    // would rewrite it without the prefix.
    if (!root && dirtree_record_name(record) != e.name) {
        writeName(record, e.name);
    }
    const unsigned long type = record[66];
    // The same test as in DirTree::load(); the two must stay in step, or untouched entries would
    // get a new type byte.
    const bool wasInUse = (type == 1 || type == 2 || type == 5) && readU16(record + 64) > 0;
    // The type byte is rewritten only when use or kind has changed. A stream read as type 2 and
    // then deleted becomes 0, while an unused record with an odd type keeps it.
    if (!root && (wasInUse != e.inUse || (type != 2) != e.isStorage)) {
        record[66] = !e.inUse ? 0 : (e.isStorage ? 1 : 2);
    }
    if (!root) {
        update32(record + 68, e.leftSibling);
        update32(record + 72, e.rightSibling);
    }
    update32(record + 76, e.child);
    update32(record + 116, e.startBlock);
    // Only the low halves are compared. A 5 GiB stream is held in memory as 1 GiB, matches its
    // record and so keeps its high half.
    if (readU32(record + 120) != (e.size & 0xFFFFFFFFul)) {
        // A size the writer set is below 4 GiB: the high half goes with it.
        writeU32(record + 120, e.size);
        writeU32(record + 124, 0);
    }
}

}  // namespace

void DirTree::save(unsigned char* buffer) {
    // The caller must provide entryCount() x 128 bytes. Clearing them first leaves zero in the
    // fields of new records that are not written below.
    std::memset(buffer, 0, entries.size() * kEntrySize);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DirEntry& e = entries[i];
        unsigned char* record = buffer + i * kEntrySize;
        if (e.loaded) {
            saveLoaded(e, record, i == 0);
            continue;
        }
        if (i == 0) {
            static const char kRoot[] = "Root Entry";
            for (std::size_t c = 0; c + 1 < sizeof(kRoot); ++c) {
                record[2 * c] = static_cast<unsigned char>(kRoot[c]);
            }
            // Ten characters and the terminator, two bytes each.
            writeU16(record + 64, 22);
            record[66] = 5;
            record[67] = 0;
            writeU32(record + 68, FREESECT);
            writeU32(record + 72, FREESECT);
            writeU32(record + 76, e.child);
            // The start block and size are only placeholders here; flush() puts the small-block
            // container's values over them.
            writeU32(record + 116, FREESECT);
            writeU32(record + 120, 0);
            continue;
        }
        if (e.isStorage) {
            e.size = 0;
            e.startBlock = FREESECT;
        }
        writeName(record, e.name);
        // A deleted entry still gets its name and links written; the zero type is what marks the
        // record as free.
        record[66] = !e.inUse ? 0 : (e.isStorage ? 1 : 2);
        record[67] = 1;
        writeU32(record + 68, e.leftSibling);
        writeU32(record + 72, e.rightSibling);
        writeU32(record + 76, e.child);
        writeU32(record + 116, e.startBlock);
        writeU32(record + 120, e.size);
    }
}

void DirTree::flush(std::vector<unsigned long> blocks, StorageIO* io, long bigBlockSize,
                    unsigned long containerStart, unsigned long containerSize) {
    const auto big = static_cast<unsigned long>(bigBlockSize);
    // Five entries take 640 bytes, which the buffer below rounds up to 1024 when blocks have 512
    // bytes.
    const std::size_t records = entries.size() * kEntrySize;
    // The last block is written whole, the records past the last entry empty (not in use): a
    // block reused from a freed stream would otherwise keep old bytes there, which readers
    // decode as records.
    std::vector<unsigned char> buffer(big > 0 ? (records + big - 1) / big * big : records, 0);
    if (records > 0) {
        save(buffer.data());
        // The container's place is patched into the buffer after save(), for loaded and new roots
        // alike. The root entry in memory keeps its own startBlock and size.
        update32(buffer.data() + 116, containerStart);
        if (readU32(buffer.data() + 120) != (containerSize & 0xFFFFFFFFul)) {
            writeU32(buffer.data() + 120, containerSize);
            writeU32(buffer.data() + 124, 0);
        }
    }
    // k is the position in the directory chain, the same numbering markAsDirty() uses, and
    // blocks[k] is the block it occupies in the file. Marked positions beyond the chain are not
    // written.
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        if (std::find(changedBlocks.begin(), changedBlocks.end(), k) == changedBlocks.end() ||
            k * big >= records) {
            continue;
        }
        io->saveBigBlock(blocks[k], 0, buffer.data() + k * big, big);
    }
    // Drops every mark, including those of positions that were skipped above.
    changedBlocks.clear();
}

void DirTree::findParentAndSib(unsigned long index, const std::string& path, unsigned long& parentIndex,
                               unsigned long& treeParent) {
    // With both results at 0 the entry counts as a direct child of the root storage. Paths that
    // name no entry below the root return with these values.
    parentIndex = 0;
    treeParent = 0;
    if (index == 0 || index >= entries.size() || path.empty() || path == "/") {
        return;
    }
    // Brings "d/c/" and "/d/c" to the same form, so that the last slash separates the parent from
    // the name.
    std::string normal = path.front() == '/' ? path : "/" + path;
    if (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    const std::size_t slash = normal.rfind('/');
    if (slash == std::string::npos) {
        return;
    }
    // "/d/c" gives "/d", while "/c" gives "/", which entry() resolves to the root.
    const std::string parentPath = slash == 0 ? std::string("/") : normal.substr(0, slash);
    const DirEntry* parentEntry = entry(parentPath);
    if (parentEntry == nullptr) {
        // Distinct from 0, which would name the root; deleteEntry() sees an index out of range and
        // searches for the link itself.
        parentIndex = npos;
        return;
    }
    parentIndex = indexOf(parentEntry);
    // The parent points straight at the entry, so no sibling links to it and treeParent stays 0.
    if (parentEntry->child == index) {
        return;
    }
    treeParent = findSib(index, parentEntry->child);
}

unsigned long DirTree::findSib(unsigned long index, unsigned long start) {
    const unsigned long count = entries.size();
    if (index >= count) {
        return 0;
    }
    const DirEntry& target = entries[index];
    unsigned long current = start;
    for (unsigned long steps = 0; steps < count; ++steps) {
        if (current >= count || !entries[current].inUse) {
            return 0;
        }
        const DirEntry& e = entries[current];
        // The link is matched by index, and names only choose the direction. In a tree sorted by
        // another rule the walk can therefore miss the link and return 0.
        if (e.rightSibling == index || e.leftSibling == index) {
            return current;
        }
        current = e.compare(target) <= 0 ? e.rightSibling : e.leftSibling;
    }
    return 0;
}

// Only this one entry is unlinked. The child link is not followed and no data blocks are released,
// so the contents of a storage and the blocks of a stream are left to the caller.
void DirTree::deleteEntry(DirEntry* entry, const std::string& path, long bigBlockSize) {
    const unsigned long n = indexOf(entry);
    const unsigned long count = entries.size();
    if (n >= count) {
        return;
    }
    unsigned long parentIndex = 0;
    unsigned long treeParent = 0;
    findParentAndSib(n, path, parentIndex, treeParent);
    // A tree not ordered by our name order (other writers sort by upper-cased names) or a parent
    // path that names nothing leaves the name walk without the link to this entry. Any entry that
    // links to it is that link; unlinking without it would drop the entry's siblings.
    if (n != 0 && treeParent == 0 && (parentIndex >= count || entries[parentIndex].child != n)) {
        // A sibling link settles the matter and ends the scan. A child link only records the
        // parent, and the scan goes on in case a sibling link follows.
        for (unsigned long i = 0; i < count; ++i) {
            const DirEntry& e = entries[i];
            if (i == n || !e.inUse) {
                continue;
            }
            if (e.leftSibling == n || e.rightSibling == n) {
                treeParent = i;
                break;
            }
            if (e.child == n) {
                parentIndex = i;
            }
        }
    }

    const auto valid = [count](unsigned long link) { return link != 0 && link < count; };
    DirEntry& e = entries[n];
    // Without a right subtree the left one simply moves up, and this may be a "no link" value when
    // the entry was a leaf.
    unsigned long replacement = e.leftSibling;
    const unsigned long right = e.rightSibling;
    if (valid(right) && valid(entries[right].leftSibling)) {
        // The in-order successor: the leftmost entry of the right subtree.
        unsigned long above = right;
        unsigned long successor = entries[right].leftSibling;
        // The step limit and the self-link test end the descent when damaged links form a loop.
        for (unsigned long steps = 0; steps < count && valid(entries[successor].leftSibling) &&
                                      entries[successor].leftSibling != successor;
             ++steps) {
            above = successor;
            successor = entries[successor].leftSibling;
        }
        // The successor's right subtree takes its old place, and this must happen before its right
        // link is overwritten. Example: n has left 1 and right 5, 5 has left 3, and 3 has right 4.
        // Then 5 gets left 4, 3 gets left 1 and right 5, and 3 replaces n, which keeps the order
        // 1, 3, 4, 5.
        entries[above].leftSibling = entries[successor].rightSibling;
        entries[successor].leftSibling = e.leftSibling;
        entries[successor].rightSibling = right;
        markAsDirty(above, bigBlockSize);
        replacement = successor;
        markAsDirty(replacement, bigBlockSize);
    } else if (valid(right)) {
        // The right entry has no left subtree, so it is itself the successor. It takes over the
        // left subtree and moves up with its own right side unchanged.
        entries[right].leftSibling = e.leftSibling;
        replacement = right;
        markAsDirty(replacement, bigBlockSize);
    }

    // Exactly one link is redirected to the replacement: that of the sibling above or, when the
    // entry was the root of its tree, the child link of the storage.
    if (treeParent != 0) {
        DirEntry& sibling = entries[treeParent];
        if (sibling.rightSibling == n) {
            sibling.rightSibling = replacement;
        } else {
            sibling.leftSibling = replacement;
        }
        markAsDirty(treeParent, bigBlockSize);
    } else if (parentIndex < count) {
        entries[parentIndex].child = replacement;
        markAsDirty(parentIndex, bigBlockSize);
    }
    // From here on unused() may hand out this slot again, so the caller should not keep using the
    // pointer it passed in.
    e.inUse = false;
    markAsDirty(n, bigBlockSize);
}

void DirTree::debug() const {
    const auto link = [](unsigned long value) {
        // Prints a missing link as a dash. A 10-byte stream c at index 3, starting at block 5 and
        // without links, reads "3: c (File) 10 s:5 (- -:-)", the links being child, left and
        // right.
        return value == FREESECT ? std::string("-") : std::to_string(value);
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& e = entries[i];
        std::cout << i << ": ";
        if (!e.inUse) {
            std::cout << "INVALID ";
        }
        std::cout << e.name << " " << (e.isStorage ? "(Dir) " : "(File) ") << e.size << " "
                  << "s:" << e.startBlock << " "
                  << "(" << link(e.child) << " " << link(e.leftSibling) << ":" << link(e.rightSibling) << ")"
                  << std::endl;
    }
}

}  // namespace POLE

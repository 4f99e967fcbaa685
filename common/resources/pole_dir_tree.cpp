// Directory records of the compound-file reader: decoding, the sibling-tree search, path lookup,
// listings, parent and full names, and stream gathering. Links come from the file, so every walk
// keeps its own stack and visited marks and is bounded by the entry count.
#include "common/resources/pole_dir_tree.h"

#include <algorithm>

#include "common/resources/pole_format.h"

namespace POLE {

namespace {

// Length decides before content, so "b" sorts before "aa". Case counts too: "Z" (0x5A) comes
// before "a" (0x61). Files sorted by upper-cased names disagree with this order, which is why
// find_child and deleteEntry have a second way to find an entry.
int compareNames(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Where char is signed, a byte of 0x80 or more would compare as negative and sort before
        // ASCII; the cast keeps it after.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace

std::string dirtree_record_name(const unsigned char* record) {
    // The stated length counts bytes, terminator included, and comes from the file. The cap of 64
    // keeps the loop below inside the name field.
    const unsigned long length = std::min<unsigned long>(readU16(record + 64), 64);
    std::string name;
    if (length > 0 && record[0] != 0) {
        name.push_back(static_cast<char>(record[0]));
        // Steps over the high byte of each unit. "Root Entry" has length 22: j runs from 2 to 18
        // for the nine letters after the first, and the zero at 20 ends the name.
        for (unsigned long j = 2; j < length && record[j] != 0; j += 2) {
            name.push_back(static_cast<char>(record[j]));
        }
    }
    // Names such as "\x05SummaryInformation" read without their control prefix.
    if (!name.empty() && record[0] < 0x20) {
        name.erase(0, 1);
    }
    return name;
}

int DirEntry::compare(const DirEntry& other) const {
    return compareNames(name, other.name);
}

int DirEntry::compare(const std::string& other) const {
    return compareNames(name, other);
}

DirTree::DirTree(long bigBlockSize) {
    clear(bigBlockSize);
}

void DirTree::clear(long bigBlockSize) {
    // Entry 0 may survive from earlier contents, so each field is reset by hand below. A field
    // added to DirEntry needs a reset here as well.
    entries.resize(1);
    DirEntry& root = entries[0];
    root.inUse = true;
    root.name = "Root Entry";
    root.isStorage = true;
    root.size = 0;
    root.startBlock = FREESECT;
    root.leftSibling = FREESECT;
    root.rightSibling = FREESECT;
    root.child = FREESECT;
    // With this false, save() builds the root record from scratch instead of starting from the
    // stored bytes.
    root.loaded = false;
    root.record.fill(0);
    markAsDirty(0, bigBlockSize);
}

void DirTree::markAsDirty(unsigned long index, long bigBlockSize) {
    // The number recorded is a position in the directory chain, not a block number in the file;
    // flush() maps one to the other. With 512-byte blocks there are 4 records to a block, so index
    // 5 marks block 1.
    const unsigned long perBlock = static_cast<unsigned long>(bigBlockSize) / kEntrySize;
    if (perBlock == 0) {
        return;
    }
    const unsigned long block = index / perBlock;
    if (std::find(changedBlocks.begin(), changedBlocks.end(), block) == changedBlocks.end()) {
        changedBlocks.push_back(block);
    }
}

void DirTree::load(unsigned char* buffer, unsigned long len) {
    entries.clear();
    // A partial record at the end is dropped: 300 bytes give 2 entries. Unused records are kept as
    // entries too, because the links in the file are record indexes.
    const unsigned long count = len / kEntrySize;
    entries.reserve(count);
    for (unsigned long i = 0; i < count; ++i) {
        const unsigned char* record = buffer + i * kEntrySize;
        const unsigned long type = record[66];
        DirEntry e;
        e.name = dirtree_record_name(record);
        e.loaded = true;
        std::copy(record, record + kEntrySize, e.record.begin());
        e.inUse = (type == 1 || type == 2 || type == 5) && readU16(record + 64) > 0;
        // True for unused records as well, so isStorage means something only together with inUse.
        e.isStorage = type != 2;
        e.startBlock = readU32(record + 116);
        // Only the low half of the size is read here; the high half stays in the record copy,
        // where saveLoaded() can preserve it.
        e.size = readU32(record + 120);
        e.leftSibling = readU32(record + 68);
        e.rightSibling = readU32(record + 72);
        e.child = readU32(record + 76);
        entries.push_back(std::move(e));
    }
}

// The pointer goes into the entries vector, so load() or an append in unused() can leave it
// dangling.
DirEntry* DirTree::entry(unsigned long index) {
    return index < entries.size() ? &entries[index] : nullptr;
}

const DirEntry* DirTree::entry(unsigned long index) const {
    return index < entries.size() ? &entries[index] : nullptr;
}

DirEntry* DirTree::entry(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    unsigned long index = 0;
    // "/" has no parts, so the loop is skipped and the root is returned. For "/d/c" the first pass
    // finds d below entry 0 and the second finds c below d.
    for (const std::string& part : dirtree_split_path(path)) {
        unsigned long closest = 0;
        index = find_child(index, part, closest);
        // Index 0 can mean "not found" because the root is nobody's child.
        if (index == 0) {
            return nullptr;
        }
    }
    return entry(index);
}

unsigned long DirTree::indexOf(const DirEntry* e) const {
    if (e == nullptr || entries.empty() || e < entries.data() || e >= entries.data() + entries.size()) {
        return npos;
    }
    return static_cast<unsigned long>(e - entries.data());
}

unsigned long DirTree::parent(unsigned long index) const {
    // There are no stored parent links, so each call lists the children of one entry after another
    // until `index` turns up. That is costly on a large directory, and fullName() repeats it for
    // every level.
    for (unsigned long i = 0; i < entries.size(); ++i) {
        const std::vector<unsigned long> kids = children(i);
        if (std::find(kids.begin(), kids.end(), index) != kids.end()) {
            return i;
        }
    }
    return npos;
}

std::vector<unsigned long> DirTree::children(unsigned long index) const {
    std::vector<unsigned long> result;
    // An entry without children holds a link such as FREESECT, which is past the end of the
    // entries and gives an empty list.
    if (index < entries.size() && entries[index].inUse && entries[index].child < entries.size()) {
        dirtree_find_siblings(this, result, entries[index].child);
    }
    return result;
}

std::string DirTree::fullName(unsigned long index) const {
    if (index == 0) {
        return "/";
    }
    if (index >= entries.size()) {
        return std::string();
    }
    std::string result = "/" + entries[index].name;
    // Parent links can loop in a damaged file; a real path is never deeper than the entry count.
    unsigned long p = parent(index);
    for (unsigned long steps = 0; p < entries.size() && p != 0 && steps < entries.size(); ++steps) {
        // An entry that is not a storage in use adds no name, but the walk still continues to its
        // parent. For c inside d the result grows from "/c" to "/d/c".
        if (entries[p].inUse && entries[p].isStorage) {
            result.insert(0, "/" + entries[p].name);
        }
        p = parent(p);
    }
    return result;
}

unsigned long DirTree::find_child(unsigned long index, const std::string& name,
                                  unsigned long& closest) const {
    // `closest` is left untouched on this path. The creating entry() presets it to npos and so
    // recognises a storage that has no child tree yet.
    if (index >= entries.size() || !entries[index].inUse || entries[index].child >= entries.size()) {
        return 0;
    }
    const unsigned long start = entries[index].child;
    const unsigned long found = dirtree_find_sibling(this, start, name, closest);
    if (found != 0) {
        return found;
    }
    // Writers that sort siblings by the upper-cased name, or names whose control prefix was
    // dropped, put entries where the tree order does not look: compare every child.
    std::vector<unsigned long> all;
    dirtree_find_siblings(this, all, start);
    // Example: a writer ordering by upper case puts "C" to the right of "b". In our order "C"
    // (0x43) is before "b" (0x62), so the tree search goes left and misses it; this loop finds it.
    // The walk also returns unused entries, hence the inUse test.
    for (unsigned long i : all) {
        if (i != 0 && entries[i].inUse && entries[i].name == name) {
            return i;
        }
    }
    return 0;
}

std::vector<std::string> dirtree_split_path(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty()) {
        return parts;
    }
    const std::string rest = path.front() == '/' ? path.substr(1) : path;
    std::size_t begin = 0;
    // "/a/b/" becomes "a/b/" and gives a and b, with `begin` ending at the size so that nothing
    // follows. "a//b" gives an empty part in the middle.
    for (std::size_t slash = rest.find('/'); slash != std::string::npos; slash = rest.find('/', begin)) {
        parts.push_back(rest.substr(begin, slash - begin));
        begin = slash + 1;
    }
    if (begin < rest.size()) {
        parts.push_back(rest.substr(begin));
    }
    return parts;
}

unsigned long dirtree_find_sibling(const DirTree* tree, unsigned long start, const std::string& name,
                                   unsigned long& closest) {
    const unsigned long count = tree->entryCount();
    unsigned long current = start;
    if (current >= count) {
        return 0;
    }
    // Looping links would keep the search going forever; a sound tree never needs more steps than
    // it has entries.
    for (unsigned long steps = 0; steps < count; ++steps) {
        const DirEntry& e = tree->entries[current];
        if (!e.inUse) {
            // Leaves `closest` as the caller set it, so a new entry is not hung below an unused
            // one.
            return 0;
        }
        const int order = e.compare(name);
        if (order == 0) {
            return current;
        }
        const unsigned long next = order < 0 ? e.rightSibling : e.leftSibling;
        // Both 0 and an index past the end mean "no link". The entry reached here is the one below
        // which the missing name belongs, and the creating entry() links it there.
        if (next == 0 || next >= count) {
            closest = current;
            return 0;
        }
        current = next;
    }
    closest = current;
    return 0;
}

void dirtree_find_siblings(const DirTree* tree, std::vector<unsigned long>& result, unsigned long start) {
    const unsigned long count = tree->entryCount();
    std::vector<bool> entered(count, false);
    std::vector<unsigned long> stack;
    unsigned long current = start;
    for (;;) {
        // Down the left links, entering each index once.
        while (current < count && !entered[current]) {
            entered[current] = true;
            stack.push_back(current);
            current = tree->entries[current].leftSibling;
        }
        if (stack.empty()) {
            return;
        }
        const unsigned long index = stack.back();
        stack.pop_back();
        result.push_back(index);
        // If the right link is missing or already entered, the inner loop does nothing and the
        // next pop moves up. Entry 2 with left 1 and right 3 yields 1, 2, 3.
        current = tree->entries[index].rightSibling;
    }
}

void CollectStreams(std::list<std::string>& result, const DirTree* tree, const DirEntry* storage,
                    const std::string& prefix) {
    const unsigned long count = tree->entryCount();
    if (storage == nullptr) {
        return;
    }
    // One frame per storage being gathered; a sub-storage's frame runs to its end before the
    // siblings of that sub-storage are queued in the frame below, as a recursive walk would.
    // The frames share one prefix text, so nesting costs memory by depth, not depth squared.
    struct Frame {
        std::vector<unsigned long> queue;
        std::size_t head = 0;
        std::size_t prefixLength = 0;
        // The sub-storage whose frame is running above this one; its sibling links are queued only
        // after that frame ends.
        unsigned long storageTaken = DirTree::npos;
    };
    std::vector<bool> taken(count, false);
    const unsigned long top = tree->indexOf(storage);
    if (top < count) {
        // Keeps a link that leads back to the starting storage from gathering it again.
        taken[top] = true;
    }
    const auto queueLinks = [&](Frame& frame, unsigned long index) {
        const DirEntry& e = tree->entries[index];
        for (unsigned long link : {e.leftSibling, e.rightSibling}) {
            if (link < count && !taken[link]) {
                frame.queue.push_back(link);
            }
        }
    };
    std::string path = prefix;
    std::vector<Frame> frames(1);
    frames.back().prefixLength = path.size();
    if (storage->child < count) {
        frames.back().queue.push_back(storage->child);
    }
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.head == frame.queue.size()) {
            frames.pop_back();
            if (!frames.empty()) {
                Frame& below = frames.back();
                // Cuts off the names the finished sub-storage added, for instance "/d/" back to
                // "/", before its siblings are named.
                path.resize(below.prefixLength);
                queueLinks(below, below.storageTaken);
                below.storageTaken = DirTree::npos;
            }
            continue;
        }
        const unsigned long index = frame.queue[frame.head++];
        // An index can be queued twice before it is first taken, since queueLinks only checks
        // `taken` at the time of queueing.
        if (taken[index]) {
            continue;
        }
        taken[index] = true;
        const DirEntry& e = tree->entries[index];
        if (!e.isStorage) {
            result.push_back(path + e.name);
            queueLinks(frame, index);
            continue;
        }
        // Has to be set before the push below, which may move the frames and invalidate `frame`.
        frame.storageTaken = index;
        path += e.name;
        path += '/';
        Frame sub;
        sub.prefixLength = path.size();
        if (e.child < count) {
            sub.queue.push_back(e.child);
        }
        frames.push_back(std::move(sub));  // `frame` is not used past this point
    }
}

}  // namespace POLE

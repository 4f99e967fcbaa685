// The sub-field list, the process-wide catalogue and the variant matching. Recognised text is
// compared byte by byte rather than turned into a regex, so characters such as "." or "(" in it
// stand for themselves and a free position can only take an ASCII letter.
#include "legacy/sub_field_catalogue.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

#include "common/strings/unicode_utils.h"

namespace {

// Keeps a list of sub-field records, completes it into a catalogue shared by the whole process,
// and compares recognised characters with the variants of a record. QSubFieldManager::init copies
// a caller's list, derives lengths and alphabets where a record allows it, and files a SubField
// under each name; the accessors then hand out that shared state. Only init takes the mutex, so it
// has to finish before other threads use what the accessors return. save and load turn a list into
// bytes and back, with each record followed directly by its variants.
std::wstring wide(const char* text, std::size_t capacity) {
    return common::UnicodeUtils::Utf8ToWStr(std::string(text, strnlen(text, capacity)));
}

bool isAsciiLetter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Little-endian writer and bounds-checked reader of the saved list.
void put32(std::vector<unsigned char>& out, uint32_t v) {
    // The low byte goes first whatever the host's byte order: 1644, or 0x066C, is written as 6C 06
    // 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

void put16(std::vector<unsigned char>& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putBytes(std::vector<unsigned char>& out, const char* data, std::size_t n) {
    out.insert(out.end(), data, data + n);
}

// The get calls do not test the bounds themselves; load compares remaining() with the size it
// needs before it reads. The vector is held by reference, so it must outlive the reader and keep
// its size.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size() - pos_; }
    uint32_t get32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        }
        pos_ += 4;
        return v;
    }
    uint16_t get16() {
        auto const v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    void getBytes(char* out, std::size_t n) {
        std::memcpy(out, bytes_.data() + pos_, n);
        pos_ += n;
    }
    void skip(std::size_t n) { pos_ += n; }

private:
    const std::vector<unsigned char>& bytes_;
    std::size_t pos_ = 0;
};

// Goes field by field so that structure padding stays out of the stream. The bytes add up to
// kRecordBytes: 4 for type and language, 256 name, 12 for three integers, 256 mask, 8 for count
// and pointer place, 4 x 260 alphabets, 4 + 64 vocabularies, 1644 in all. A change here needs the
// same change in loadRecord and in that constant.
void saveRecord(const TVisualSubField& r, std::vector<unsigned char>& out) {
    put16(out, static_cast<uint16_t>(r.fieldType));
    put16(out, r.lcid);
    putBytes(out, r.name, sizeof r.name);
    put32(out, static_cast<uint32_t>(r.reserved0));
    put32(out, static_cast<uint32_t>(r.minLen));
    put32(out, static_cast<uint32_t>(r.maxLen));
    putBytes(out, r.mask, sizeof r.mask);
    put32(out, static_cast<uint32_t>(r.variantCount));
    put32(out, 0);  // where the in-memory variant pointer lies
    for (const CAlphabet& a : r.alphabets) {
        put32(out, a.apName);
        putBytes(out, a.apValues, sizeof a.apValues);
    }
    put32(out, static_cast<uint32_t>(r.vocList.m_VocCount));
    for (int32_t id : r.vocList.m_VocIDList) {
        put32(out, static_cast<uint32_t>(id));
    }
}

// Reads one record's fixed part; the caller has checked that kRecordBytes remain.
void loadRecord(Reader& in, TVisualSubField& r) {
    r.fieldType = static_cast<int16_t>(in.get16());
    r.lcid = in.get16();
    in.getBytes(r.name, sizeof r.name);
    r.reserved0 = static_cast<int32_t>(in.get32());
    r.minLen = static_cast<int32_t>(in.get32());
    r.maxLen = static_cast<int32_t>(in.get32());
    in.getBytes(r.mask, sizeof r.mask);
    r.variantCount = static_cast<int32_t>(in.get32());
    // Passes over the zero that saveRecord puts in the pointer's place. The variants come after
    // the record, so load allocates them once it has checked their size.
    in.skip(4);
    r.variants = nullptr;
    for (CAlphabet& a : r.alphabets) {
        a.apName = in.get32();
        in.getBytes(a.apValues, sizeof a.apValues);
    }
    r.vocList.m_VocCount = static_cast<int32_t>(in.get32());
    for (int32_t& id : r.vocList.m_VocIDList) {
        id = static_cast<int32_t>(in.get32());
    }
}

}  // namespace

// ---- ListSubField ----

ListSubField::ListSubField() {
    zeroize();
}

ListSubField::~ListSubField() {
    free();
}

// Delegates to the default constructor because set reads the count and capacity, which must be
// zero before the first copy.
ListSubField::ListSubField(const ListSubField& other) : ListSubField() {
    set(other);
}

ListSubField& ListSubField::operator=(const ListSubField& other) {
    set(other);
    return *this;
}

// Forgets the array without deleting it, so it is meant for members that own nothing yet or, as in
// free, no longer do.
void ListSubField::zeroize() {
    m_count = 0;
    m_list = nullptr;
    m_capacity = 0;
}

void ListSubField::free() {
    delete[] m_list;  // each record releases its own variants
    zeroize();
}

// Keeps the array and the records in it for reuse. Old contents stay in the slots, which is why
// the code that refills a list resets each record first.
int ListSubField::reset() {
    m_count = 0;
    return 0;
}

// Grows only, and leaves the count alone. The old array is deleted after all held records have
// been copied, so the references handed out by operator[] end here whenever the list grows.
int ListSubField::reserve(int n) {
    if (m_capacity >= n) {
        return 0;
    }
    auto* records = new CVisualSubField[static_cast<std::size_t>(n)];
    // If copying a record throws, the new array is dropped and the list still has its old records
    // and capacity.
    try {
        for (int i = 0; i < m_count; ++i) {
            records[i] = m_list[i];
        }
    } catch (...) {
        delete[] records;
        throw;
    }
    delete[] m_list;
    m_list = records;
    m_capacity = n;
    return 0;
}

// Slots gained within the existing capacity show whatever they held before, so callers must fill
// them. `n` must not be negative.
int ListSubField::resize(int n) {
    reserve(n);
    m_count = n;
    return 0;
}

int ListSubField::set(const ListSubField& other) {
    if (&other == this) {
        return 0;
    }
    // With the count at 0, reserve has no old records to carry into a larger array; they are about
    // to be overwritten anyway.
    m_count = 0;
    reserve(other.count());
    m_count = other.count();
    for (int i = 0; i < m_count; ++i) {
        m_list[i] = other.m_list[i];
    }
    return 0;
}

// Gives the first match when names repeat, and -1 for a null or unknown name. The length test
// refuses a name that is as long as the field or longer, which could otherwise agree with an
// unterminated record on the compared bytes alone.
int ListSubField::indexOf(const char* name) const {
    for (int i = 0; name != nullptr && i < m_count; ++i) {
        if (std::strncmp(m_list[i].name, name, sizeof m_list[i].name) == 0 &&
            std::strlen(name) < sizeof m_list[i].name) {
            return i;
        }
    }
    return -1;
}

// ---- SubField ----

SubField::SubField(std::wstring& mask, const std::map<wchar_t, std::set<unsigned long>>& alphabets,
                   unsigned long lcid)
    : m_lcid(lcid), m_mask(mask), m_alphabets(alphabets) {
    // The union takes in the caller's own W entry too, before that entry is replaced. With C = {A,
    // B} and S = {-}, W becomes {A, B, -}.
    for (auto const& entry : alphabets) {
        m_all.insert(entry.second.begin(), entry.second.end());
    }
    // W stands for any character of the sub-field; it replaces an entry W given by the caller.
    m_alphabets[L'W'] = m_all;
}

// ---- QSubFieldManager ----

ListSubField QSubFieldManager::m_listSubField;
std::map<std::wstring, SubField> QSubFieldManager::m_name2Subfield;
std::mutex QSubFieldManager::gMutex;

ListSubField* QSubFieldManager::subFields() {
    return &m_listSubField;
}

std::map<std::wstring, SubField>& QSubFieldManager::getName2SubfieldMap() {
    return m_name2Subfield;
}

// Slots with name 0 are unused and skipped. If two slots carry the same name, the later one
// replaces the earlier.
std::map<wchar_t, std::set<unsigned long>> QSubFieldManager::getAlphabets(TVisualSubField& record) {
    std::map<wchar_t, std::set<unsigned long>> map;
    for (const CAlphabet& a : record.alphabets) {
        if (a.apName != 0) {
            map[static_cast<wchar_t>(a.apName)] = subfield::copyCharsToVector(a.apValues, 0);
        }
    }
    return map;
}

int QSubFieldManager::init(ListSubField& list) {
    std::lock_guard<std::mutex> const lock(gMutex);
    // All changes below are made to the catalogue's copy; the caller's list keeps its values.
    m_listSubField = list;
    for (int i = 0; i < m_listSubField.count(); ++i) {
        CVisualSubField& r = m_listSubField[i];
        std::string const mask(r.mask, strnlen(r.mask, sizeof r.mask));
        // The mask SPACE always means one variant holding a single blank, whatever the record
        // brought along. The general branch below then gives it length 1 and an alphabet made from
        // that blank.
        if (mask == "SPACE") {
            if (r.variants == nullptr) {
                r.variants = new char[1][256]();
            }
            std::memset(r.variants[0], 0, 256);
            r.variants[0][0] = ' ';
            r.variantCount = 1;
        }
        // For a list of words, the limits come from the words themselves, counted in wide
        // characters after UTF-8 decoding: "M" and "FEM" give 1 and 3. The letters of all words
        // together form the record's alphabet.
        if (r.variantCount > 0 && r.variants != nullptr) {
            // Starts at the largest value so that the first variant's length always replaces it.
            r.TVisualSubField::minLen = INT_MAX;
            r.TVisualSubField::maxLen = 0;
            std::vector<int> chars;
            for (int v = 0; v < r.variantCount; ++v) {
                std::wstring const variant = wide(r.variants[v], 256);
                auto const length = static_cast<int32_t>(variant.size());
                r.TVisualSubField::minLen = std::min(r.TVisualSubField::minLen, length);
                r.TVisualSubField::maxLen = std::max(r.TVisualSubField::maxLen, length);
                chars.insert(chars.end(), variant.begin(), variant.end());
            }
            CAlphabetContainer container;
            container.append(chars);
            // A fixed mask sets both limits to its own size, so "DDMM" gives 4 and 4. Masks
            // containing WORD or STRING keep the limits that came with the record.
            CAlphabetManager::convert(container, r.lcid, r.alphabets);
        } else if (mask.find("WORD") == std::string::npos && mask.find("STRING") == std::string::npos) {
            r.TVisualSubField::minLen = static_cast<int32_t>(mask.size());
            r.TVisualSubField::maxLen = static_cast<int32_t>(mask.size());
        }
        auto const alphabets = getAlphabets(r);
        std::wstring wideMask = common::UnicodeUtils::Utf8ToWStr(mask);
        // The braces are dropped only from the mask kept in the map; the record's own mask still
        // has them.
        subfield::remove(wideMask, L'{');
        subfield::remove(wideMask, L'}');
        // Assignment by name lets a later record replace an earlier one of the same name. The map
        // is not cleared first, so names from a previous call remain.
        m_name2Subfield[wide(r.name, sizeof r.name)] = SubField(wideMask, alphabets, r.lcid);
    }
    return 0;
}

// ---- CVisualSubFieldEx ----

int CVisualSubFieldEx::getVariantsFromSubField(CVisualSubField& record, std::vector<std::wstring>& out) {
    out.clear();
    for (int v = 0; record.variants != nullptr && v < record.variantCount; ++v) {
        out.push_back(wide(record.variants[v], 256));
    }
    return 0;
}

// A variant matches if it has as many characters as there are positions and each character is
// among the candidates of its position, at any rank. With candidates {O, 0} and {1}, the variant
// "01" matches through the second entry of the first position. The first match in list order wins.
bool CVisualSubFieldEx::findResultInEnum(std::vector<std::wstring>& variants, Candidates& candidates,
                                         std::wstring& result) {
    result.clear();
    for (const std::wstring& variant : variants) {
        // An empty variant could not be reported, because an empty result is the sign that nothing
        // matched.
        if (variant.empty() || variant.size() != candidates.size()) {
            continue;
        }
        bool matches = true;
        for (std::size_t k = 0; matches && k < variant.size(); ++k) {
            auto const& entries = candidates[k];
            matches = std::any_of(entries.begin(), entries.end(), [&](const std::pair<int, int>& e) {
                return e.first == static_cast<int>(variant[k]);
            });
        }
        if (matches) {
            result = variant;
            break;
        }
    }
    return result.empty();
}

// Looks for the best reading as a piece of a variant and returns the whole variant. The reading
// "J4N" meets the window "JAN" of "JANUAR" with one difference, at a letter, so the result is
// "JANUAR". Without a match, `result` is left as it was.
int CVisualSubFieldEx::findResultInEnum2(std::vector<std::wstring>& variants, Candidates& candidates,
                                         std::wstring& result) {
    std::string best;
    best.reserve(candidates.size());
    for (auto const& entries : candidates) {
        // A position without candidates becomes a blank, which can serve as the one differing
        // place: "J N" still finds "JAN". Only the low byte of the first candidate's code is used.
        best.push_back(entries.empty() ? ' ' : static_cast<char>(entries.front().first & 0xFF));
    }
    std::size_t const n = best.size();
    if (n == 0) {
        return 1;
    }
    std::string text;
    for (const std::wstring& variant : variants) {
        text.clear();
        common::InternalUncheckedWStrToUtf8(variant, std::back_inserter(text));
        // Written as a sum because the sizes are unsigned: text.size() - n would wrap round for a
        // variant shorter than the reading.
        for (std::size_t at = 0; at + n <= text.size(); ++at) {
            // A window matches with one letter free when it differs from the best candidates in
            // at most one place that holds a letter, or agrees everywhere and holds some letter.
            std::size_t mismatches = 0;
            std::size_t where = 0;
            bool anyLetter = false;
            // Stops at the second difference, since the window is lost by then. With no difference
            // the loop has run to its end, so anyLetter covers the whole window.
            for (std::size_t k = 0; k < n && mismatches < 2; ++k) {
                auto const c = static_cast<unsigned char>(text[at + k]);
                anyLetter = anyLetter || isAsciiLetter(c);
                if (c != static_cast<unsigned char>(best[k])) {
                    ++mismatches;
                    where = k;
                }
            }
            // The reading "14" finds "1A", as the differing byte is a letter, but "12" does not
            // find "12", where no letter could be the free one.
            bool const found =
                mismatches == 0
                    ? anyLetter
                    : mismatches == 1 && isAsciiLetter(static_cast<unsigned char>(text[at + where]));
            if (found) {
                result = variant;
                return 0;
            }
        }
    }
    return 1;
}

// Uses the same two keywords by which init decides to leave a record's lengths alone.
bool CVisualSubFieldEx::isDynamic(TVisualSubField& record) {
    std::string const mask(record.mask, strnlen(record.mask, sizeof record.mask));
    return mask.find("WORD") != std::string::npos || mask.find("STRING") != std::string::npos;
}

// One record with two variants takes 4 + 1644 + 2 x 256 = 2160 bytes.
int CVisualSubFieldEx::save(ListSubField& list, std::vector<unsigned char>& bytes) {
    bytes.clear();
    put32(bytes, static_cast<uint32_t>(list.count()));
    for (int i = 0; i < list.count(); ++i) {
        const CVisualSubField& r = list[i];
        saveRecord(r, bytes);
        for (int v = 0; r.variants != nullptr && v < r.variantCount; ++v) {
            putBytes(bytes, r.variants[v], kVariantBytes);
        }
        // A record that counts variants it does not hold saves them empty, so the count stays true.
        for (int v = 0; r.variants == nullptr && v < r.variantCount; ++v) {
            bytes.insert(bytes.end(), kVariantBytes, 0);
        }
    }
    return 0;
}

int CVisualSubFieldEx::load(ListSubField& list, std::vector<unsigned char>& bytes) {
    list.reset();
    Reader in(bytes);
    if (in.remaining() < 4) {
        return 1;
    }
    auto const count = static_cast<int32_t>(in.get32());
    // The count is checked against the bytes present before anything is allocated for it: 10000
    // bytes can hold 6 records at most, so a count of 7 is refused. The 64-bit product cannot
    // overflow.
    if (count < 0 || static_cast<uint64_t>(count) * kRecordBytes > in.remaining()) {
        return 1;
    }
    list.resize(count);
    for (int i = 0; i < count; ++i) {
        CVisualSubField& r = list[i];
        // loadRecord sets the variants pointer to null without deleting anything, so a reused
        // record has to be reset before it.
        r.reset();
        // Checked again for each record, because the variants of earlier records have used up
        // bytes that the first check counted as available.
        if (in.remaining() < kRecordBytes) {
            list.reset();
            return 1;
        }
        loadRecord(in, r);
        if (r.variantCount < 0 || static_cast<uint64_t>(r.variantCount) * kVariantBytes > in.remaining()) {
            // The record stays in the array after list.reset(), and its pointer is null; a count
            // left standing would claim variants it does not have.
            r.variantCount = 0;
            list.reset();
            return 1;
        }
        if (r.variantCount > 0) {
            r.variants = new char[static_cast<std::size_t>(r.variantCount)][256];
            // The rows of the array lie one after another, so a single read fills all variants.
            in.getBytes(&r.variants[0][0], static_cast<std::size_t>(r.variantCount) * kVariantBytes);
        }
    }
    return 0;
}

// ---- helpers ----

namespace subfield {

void remove(std::wstring& text, wchar_t c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

// Reads up to 256 bytes of UTF-8, stopping at a terminator if there is one. The set orders the
// characters and merges repeated ones.
std::set<unsigned long> copyCharsToVector(const char* text, unsigned long /*unused*/) {
    std::wstring const chars = wide(text, 256);
    std::set<unsigned long> out;
    for (wchar_t ch : chars) {
        out.insert(static_cast<unsigned long>(ch));
    }
    return out;
}

}  // namespace subfield

// Reusable pieces of field masks (sub-fields): an owning list of sub-field records, the
// process-wide catalogue built from one with its name map, the matching of recognised text
// against a sub-field's variants, and the byte stream a list is saved to and loaded from.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "legacy/doc_template.h"

class ListSubField {
public:
    ListSubField();
    ~ListSubField();
    ListSubField(const ListSubField& other);
    ListSubField& operator=(const ListSubField& other);

    void zeroize();
    void free();
    int count() const { return m_count; }
    int capacity() const { return m_capacity; }
    int reset();
    int reserve(int n);
    int resize(int n);
    CVisualSubField& operator[](int i) { return m_list[i]; }
    const CVisualSubField& operator[](int i) const { return m_list[i]; }
    int set(const ListSubField& other);
    int indexOf(const char* name) const;

private:
    int32_t m_count;
    CVisualSubField* m_list;
    int32_t m_capacity;
};

class SubField {
public:
    SubField() = default;
    SubField(std::wstring& mask, const std::map<wchar_t, std::set<unsigned long>>& alphabets,
             unsigned long lcid);
    SubField(SubField&&) = default;
    SubField& operator=(SubField&&) = default;
    SubField(const SubField&) = default;
    SubField& operator=(const SubField&) = default;

    const std::wstring& getMask() const { return m_mask; }
    const std::map<wchar_t, std::set<unsigned long>>& getAlphabets() const { return m_alphabets; }
    std::set<unsigned long> getAll() const { return m_all; }
    unsigned long getLCID() const { return m_lcid; }

private:
    unsigned long m_lcid = 0;
    std::wstring m_mask;
    std::map<wchar_t, std::set<unsigned long>> m_alphabets;
    std::set<unsigned long> m_all;
};

class QSubFieldManager {
public:
    static int init(ListSubField& list);
    static ListSubField* subFields();
    static std::map<std::wstring, SubField>& getName2SubfieldMap();
    static std::map<wchar_t, std::set<unsigned long>> getAlphabets(TVisualSubField& record);

private:
    static ListSubField m_listSubField;
    static std::map<std::wstring, SubField> m_name2Subfield;
    static std::mutex gMutex;
};

class CVisualSubFieldEx {
public:
    using Candidates = std::vector<std::vector<std::pair<int, int>>>;

    static int getVariantsFromSubField(CVisualSubField& record, std::vector<std::wstring>& out);
    // True when no variant matched (and `result` is empty).
    static bool findResultInEnum(std::vector<std::wstring>& variants, Candidates& candidates,
                                 std::wstring& result);
    // 0 when a variant matched with one letter free, 1 otherwise.
    static int findResultInEnum2(std::vector<std::wstring>& variants, Candidates& candidates,
                                 std::wstring& result);
    static bool isDynamic(TVisualSubField& record);
    // Each record takes 1644 bytes (little-endian, no pointer, padding or reserved tail) and its
    // variants 256 bytes each. `load` answers 1 for a stream that is short or holds a negative
    // count, and leaves the list empty.
    static int save(ListSubField& list, std::vector<unsigned char>& bytes);
    static int load(ListSubField& list, std::vector<unsigned char>& bytes);

    static constexpr std::size_t kRecordBytes = 1644;
    static constexpr std::size_t kVariantBytes = 256;
};

namespace subfield {

void remove(std::wstring& text, wchar_t c);
std::set<unsigned long> copyCharsToVector(const char* text, unsigned long unused);

}  // namespace subfield

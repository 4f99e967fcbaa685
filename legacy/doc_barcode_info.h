// Wrappers that are the recognition library's barcode records byte for byte: one barcode with
// its detection data, decoded modules and mask, a read view of the library's barcode list, and
// an owning list that grows by doubling. Fields move between arrays by byte copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/container/records_barcode.h"

// One barcode. It owns its module array, each module's data and the mask.
class CDocBarCodeField : public TDocBarCodeField {
public:
    // Count, modules and mask empty; the other members as the storage held them.
    CDocBarCodeField();
    CDocBarCodeField(CDocBarCodeField const& src);
    ~CDocBarCodeField();
    CDocBarCodeField& operator=(CDocBarCodeField const&) = delete;

    // Releases the own buffers and takes a deep copy of `src`; the field itself changes nothing.
    void load(CDocBarCodeField const& src);
    // Releases the modules and the mask.
    void free();
    // One module holding the text's bytes. Returns 0.
    int load(std::string& data);
    int getType() const { return bcType_DECODE; }
    // Stores the rectangle when every edge lies in 0 ... 100000; -1 and nothing stored otherwise.
    int setRect(tagRECT r);
    void setMask(std::string const& mask);
    // The data of every module in order. Returns 0.
    int getData(std::vector<uint8_t>& out) const;
    // The data of module `i`; 1 (and `out` empty) when there is no such module.
    int getModuleData(std::vector<uint8_t>& out, int i) const;
    // One module holding the data of all of `src`'s modules; -1 when `src` has none or their
    // total is not 1 ... 10000 bytes.
    int loadDecodeResult(TDocBarCodeField const* src);
};

static_assert(std::is_standard_layout_v<CDocBarCodeField>);
static_assert(sizeof(CDocBarCodeField) == 84);

// The library's barcode list itself, read only.
class CDocBarCodeInfoR : public TDocBarCodeInfo {
public:
    CDocBarCodeInfoR() : TDocBarCodeInfo() {}
    int count() const { return static_cast<int>(nFields); }
    // Field `i`, or null outside the list.
    CDocBarCodeField* operator[](size_t i) const;
};

static_assert(sizeof(CDocBarCodeInfoR) == 12);

// The list record followed by the number of slots. It owns the array and every field in it.
class CDocBarCodeInfo : public CDocBarCodeInfoR {
public:
    CDocBarCodeInfo();
    ~CDocBarCodeInfo();
    CDocBarCodeInfo(CDocBarCodeInfo const&) = delete;
    CDocBarCodeInfo& operator=(CDocBarCodeInfo const&) = delete;

    // Releases every field and the array.
    void free();
    // Empties the list; nothing is freed.
    int reset();
    // A new slot at the end; a full array doubles (1, 2, 4, ...).
    CDocBarCodeField* add();
    // Exactly `n` slots; fields from position `n` on are released.
    int reserve(int n);

    uint64_t capacity() const { return m_capacity; }

private:
    uint64_t m_capacity;
};

static_assert(sizeof(CDocBarCodeInfo) == 24);

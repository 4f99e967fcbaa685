// Barcode fields and lists. Deep copies and releases go through the container model's barcode
// copy and release; reallocation moves fields by byte copy, their buffers going with them.
#include "legacy/doc_barcode_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/container/records_barcode_copy.h"

namespace {

// Builds, merges and releases barcode records whose modules, module data and masks are heap arrays
// owned by the record. A single-module result comes from one helper that allocates in the array
// form the release code expects, and the field then takes it over. The growing list keeps plain
// zeroed records, hands them out cast to the field class and moves them bytewise when it doubles.
// A pointer from add() or operator[] is therefore good only until the list is next reallocated or
// freed.
constexpr int32_t largestRectEdge = 100000;
constexpr int64_t largestMergedData = 10000;

// A single module of `length` bytes copied from `data`.
TIP_DECODE_MODULE* singleModule(unsigned char const* data, size_t length) {
    // The trailing () zeroes the record, so members not set here are 0. The array form is needed
    // even for one module, as loadDecodeResult() releases with delete[].
    auto* module = new TIP_DECODE_MODULE[1]();
    module->mType = 0;
    module->mLength = static_cast<int32_t>(length);
    try {
        module->mData = new unsigned char[length];
    } catch (...) {
        delete[] module;
        throw;
    }
    if (length > 0) {
        std::memcpy(module->mData, data, length);
    }
    return module;
}

}  // namespace

CDocBarCodeField::CDocBarCodeField() {
    bcCountModule = 0;
    bcDataModule = nullptr;
    bcFieldMask = nullptr;
}

// The base is value-initialised first, because load() starts with free(), which must find empty
// pointers rather than leftover storage.
CDocBarCodeField::CDocBarCodeField(CDocBarCodeField const& src) : TDocBarCodeField() {
    load(src);
}

CDocBarCodeField::~CDocBarCodeField() {
    free();
}

void CDocBarCodeField::load(CDocBarCodeField const& src) {
    if (&src == this) {
        return;
    }
    free();
    common::container::Duplicate(static_cast<TDocBarCodeField const*>(&src),
                                 static_cast<TDocBarCodeField&>(*this));
}

void CDocBarCodeField::free() {
    common::container::Delete(static_cast<TDocBarCodeField&>(*this));
    bcCountModule = 0;
    bcDataModule = nullptr;
    bcFieldMask = nullptr;
}

int CDocBarCodeField::load(std::string& data) {
    // Copied before the own buffers go, so the text may come from this field's own data.
    TIP_DECODE_MODULE* module =
        singleModule(reinterpret_cast<unsigned char const*>(data.data()), data.size());
    free();
    bcDataModule = module;
    bcCountModule = 1;
    return 0;
}

int CDocBarCodeField::setRect(tagRECT r) {
    for (int32_t edge : {r.left, r.top, r.right, r.bottom}) {
        // Both ends are accepted: 0 and 100000 pass, -1 and 100001 fail. The order of the edges is
        // not checked, so left may exceed right.
        if (edge < 0 || edge > largestRectEdge) {
            return -1;
        }
    }
    bcROI_DETECT = r;
    return 0;
}

void CDocBarCodeField::setMask(std::string const& mask) {
    // Allocated before the old mask goes, so a failed allocation leaves the field as it was. The
    // extra byte takes the terminator.
    auto* copy = new char[mask.size() + 1];
    std::memcpy(copy, mask.c_str(), mask.size() + 1);
    delete[] bcFieldMask;
    bcFieldMask = copy;
}

int CDocBarCodeField::getData(std::vector<uint8_t>& out) const {
    out.clear();
    for (int32_t i = 0; i < bcCountModule && bcDataModule != nullptr; ++i) {
        TIP_DECODE_MODULE const& module = bcDataModule[i];
        if (module.mData != nullptr && module.mLength > 0) {
            out.insert(out.end(), module.mData, module.mData + module.mLength);
        }
    }
    return 0;
}

int CDocBarCodeField::getModuleData(std::vector<uint8_t>& out, int i) const {
    out.clear();
    if (i < 0 || i >= bcCountModule || bcDataModule == nullptr) {
        return 1;
    }
    TIP_DECODE_MODULE const& module = bcDataModule[i];
    if (module.mData != nullptr && module.mLength > 0) {
        out.assign(module.mData, module.mData + module.mLength);
    }
    return 0;
}

int CDocBarCodeField::loadDecodeResult(TDocBarCodeField const* src) {
    if (src == nullptr || src->bcCountModule <= 0 || src->bcDataModule == nullptr) {
        return -1;
    }
    // The merged data is gathered first: `src` may be this field itself.
    int64_t total = 0;
    for (int32_t i = 0; i < src->bcCountModule; ++i) {
        // Negative lengths count as 0, and the 64-bit sum cannot overflow on 32-bit lengths: 4, -1
        // and 6 give 10.
        total += std::max(src->bcDataModule[i].mLength, 0);
    }
    std::vector<unsigned char> merged;
    if (total >= 1 && total <= largestMergedData) {
        merged.reserve(static_cast<size_t>(total));
        for (int32_t i = 0; i < src->bcCountModule; ++i) {
            TIP_DECODE_MODULE const& module = src->bcDataModule[i];
            if (module.mData != nullptr && module.mLength > 0) {
                merged.insert(merged.end(), module.mData, module.mData + module.mLength);
            } else if (module.mLength > 0) {
                // A length without data becomes that many zero bytes, which keeps the later
                // modules at their offsets and the merged size equal to `total`.
                merged.insert(merged.end(), static_cast<size_t>(module.mLength), 0);
            }
        }
    }
    for (int32_t i = 0; i < bcCountModule && bcDataModule != nullptr; ++i) {
        delete[] bcDataModule[i].mData;
    }
    delete[] bcDataModule;
    bcDataModule = nullptr;
    bcCountModule = 0;
    // A total of 0 or above 10000 left `merged` empty. The old modules are gone by now, unlike at
    // the first -1, which changes nothing.
    if (merged.empty()) {
        return -1;
    }
    bcDataModule = singleModule(merged.data(), merged.size());
    bcCountModule = 1;
    return 0;
}

CDocBarCodeField* CDocBarCodeInfoR::operator[](size_t i) const {
    if (i >= static_cast<size_t>(count()) || pArrayFields == nullptr) {
        return nullptr;
    }
    return static_cast<CDocBarCodeField*>(&pArrayFields[i]);
}

CDocBarCodeInfo::CDocBarCodeInfo() : m_capacity(0) {}

CDocBarCodeInfo::~CDocBarCodeInfo() {
    free();
}

void CDocBarCodeInfo::free() {
    // Every slot of the allocation: slots past the count may still hold fields after reset().
    if (pArrayFields != nullptr) {
        for (uint64_t i = 0; i < m_capacity; ++i) {
            common::container::Delete(pArrayFields[i]);
        }
    }
    delete[] pArrayFields;
    nFields = 0;
    pArrayFields = nullptr;
    m_capacity = 0;
}

int CDocBarCodeInfo::reset() {
    nFields = 0;
    return 0;
}

int CDocBarCodeInfo::reserve(int n) {
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    auto* fresh = new TDocBarCodeField[static_cast<size_t>(n)]();
    const int moved = std::min(count(), n);
    if (moved > 0) {
        // The buffers now belong to `fresh`, so the old copies of these slots must not go through
        // Delete. With 3 fields in 4 slots, reserve(2) moves slots 0 and 1 and releases 2 and 3.
        std::memcpy(static_cast<void*>(fresh), pArrayFields,
                    sizeof(TDocBarCodeField) * static_cast<size_t>(moved));
    }
    // The fields not moved are released, also those left past the count by reset().
    for (uint64_t i = static_cast<uint64_t>(moved); i < m_capacity && pArrayFields != nullptr; ++i) {
        common::container::Delete(pArrayFields[i]);
    }
    delete[] pArrayFields;
    pArrayFields = fresh;
    m_capacity = static_cast<uint64_t>(n);
    nFields = static_cast<uint32_t>(moved);
    return 0;
}

CDocBarCodeField* CDocBarCodeInfo::add() {
    if (nFields >= m_capacity) {
        // Above 1073741823 slots, doubling would no longer fit the int that reserve() takes.
        if (m_capacity > static_cast<uint64_t>(INT32_MAX / 2)) {
            throw std::bad_alloc();
        }
        reserve(m_capacity == 0 ? 1 : static_cast<int>(m_capacity * 2));
    }
    // After reset() this slot may still hold an earlier field; its buffers stay owned by the slot
    // until a load or free releases them.
    CDocBarCodeField* slot = static_cast<CDocBarCodeField*>(&pArrayFields[nFields]);
    ++nFields;
    return slot;
}

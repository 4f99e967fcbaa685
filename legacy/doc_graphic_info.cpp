// Graphic fields and their list. Images are copied and released through the container model's
// raw-image copy and release; the list's array holds plain library records, each of whose images
// the list releases itself before the array.
#include "legacy/doc_graphic_info.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/container/fields/field_types.h"
#include "common/container/raw_image.h"

namespace {

// Keeps typed document images in a list of plain library records and copies or releases them one
// by one. Growing the list duplicates each kept image into a zeroed array and releases the old
// slots only after all copies succeed, so a failure there leaves the list as it was. Count and
// capacity are separate: indexed access goes by the count, release by the capacity, since slots
// past the count may still hold images.
void releaseImage(TDocGraphicField& field) {
    common::container::Clear(field.image);
}

// Type (with the name of the type), rectangle and a deep copy of the image.
void copySlot(TDocGraphicField const& src, TDocGraphicField& dst) {
    common::field::setFieldType(dst, static_cast<eGraphicFieldType>(src.FieldType));
    dst.FieldRect = src.FieldRect;
    // Without a source image the destination's own is left alone, so callers pass a freshly zeroed
    // slot, as reserve() and operator= do.
    if (src.image.bmi != nullptr) {
        common::container::Duplicate(&src.image, dst.image);
    }
}

}  // namespace

CDocGraphicField::CDocGraphicField() : TDocGraphicField() {}

CDocGraphicField::~CDocGraphicField() {
    free();
}

CDocGraphicField& CDocGraphicField::operator=(CDocGraphicField const& src) {
    load(&src);
    return *this;
}

void CDocGraphicField::free() {
    // The header goes also when there are no pixels.
    releaseImage(*this);
}

int CDocGraphicField::load(RawImageContainer const* img, int type) {
    if (img == nullptr || img->header == nullptr) {
        return 1;
    }
    // The cast relies on both containers sharing one memory layout. The caller keeps `img`, as the
    // field gets its own copy.
    common::container::Duplicate(reinterpret_cast<TRawImageContainer const*>(img), TDocGraphicField::image);
    setType(type);
    return 0;
}

int CDocGraphicField::load(CDocGraphicField const* src) {
    if (src == this) {
        return 0;
    }
    if (src == nullptr || src->TDocGraphicField::image.bmi == nullptr) {
        return 1;
    }
    common::container::Duplicate(&src->TDocGraphicField::image, TDocGraphicField::image);
    setType(src->FieldType);
    return 0;
}

int CDocGraphicField::setType(int type) {
    common::field::setFieldType(*this, static_cast<eGraphicFieldType>(type));
    return 0;
}

int CDocGraphicField::setRect(tagRECT rect) {
    FieldRect = rect;
    return 0;
}

CDocGraphicInfo::CDocGraphicInfo() : TDocGraphicsInfo(), m_capacity(0) {}

CDocGraphicInfo::~CDocGraphicInfo() {
    releaseSlots();
}

// Count and capacity are left as they were, so a caller that goes on using the list must set both,
// as reserve() does.
void CDocGraphicInfo::releaseSlots() {
    if (pArrayFields != nullptr) {
        for (int32_t i = 0; i < m_capacity; ++i) {
            releaseImage(pArrayFields[i]);
        }
    }
    delete[] pArrayFields;
    pArrayFields = nullptr;
}

CDocGraphicField* CDocGraphicInfo::field(int i) const {
    if (i < 0 || i >= count() || pArrayFields == nullptr) {
        return nullptr;
    }
    return static_cast<CDocGraphicField*>(&pArrayFields[i]);
}

int CDocGraphicInfo::reset() {
    nFields = 0;
    return 0;
}

int CDocGraphicInfo::reserve(int n) {
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    auto* fresh = new TDocGraphicField[static_cast<size_t>(n)]();
    const int kept = std::min(count(), n);
    try {
        // Rectangles travel with their fields, so a growing list loses nothing.
        for (int i = 0; i < kept; ++i) {
            copySlot(pArrayFields[i], fresh[i]);
        }
    } catch (...) {
        // Goes over all `n` slots, since a copy that failed midway may have left part of an image
        // in its slot.
        for (int i = 0; i < n; ++i) {
            releaseImage(fresh[i]);
        }
        delete[] fresh;
        throw;
    }
    releaseSlots();
    pArrayFields = fresh;
    m_capacity = n;
    nFields = static_cast<uint32_t>(kept);
    return 0;
}

CDocGraphicField* CDocGraphicInfo::add() {
    if (count() >= m_capacity) {
        if (m_capacity > (INT32_MAX / 2)) {
            throw std::bad_alloc();
        }
        reserve(m_capacity == 0 ? 1 : m_capacity * 2);
    }
    // The pointer is good until the next reserve(), which replaces the array.
    CDocGraphicField* slot = static_cast<CDocGraphicField*>(&pArrayFields[nFields]);
    ++nFields;
    return slot;
}

CDocGraphicInfo& CDocGraphicInfo::operator=(CDocGraphicInfo const& src) {
    if (&src == this) {
        return *this;
    }
    // With the count at 0, reserve() keeps nothing and gives zeroed slots for exactly `src`'s
    // fields, so add() below does not grow the array.
    nFields = 0;
    reserve(src.count());
    for (int i = 0; i < src.count(); ++i) {
        copySlot(src.pArrayFields[i], *add());
    }
    return *this;
}

CDocGraphicField* CDocGraphicInfo::find(eGraphicFieldType type) const {
    for (int i = 0; i < count(); ++i) {
        if (pArrayFields[i].FieldType == static_cast<int32_t>(type)) {
            return static_cast<CDocGraphicField*>(&pArrayFields[i]);
        }
    }
    return nullptr;
}

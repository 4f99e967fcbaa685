// Wrappers that are the recognition library's graphic-field records byte for byte: one typed,
// named image cut from a document, and the growing list of them. The list's slots are a plain
// array of library records, so the array can be handed on and released as the library's own.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/container/records_graphics.h"
#include "common/container/vendor_enums.h"
#include "imageanalysis/raw_image_container.h"

// One graphic field. It owns its image's header block and pixels.
class CDocGraphicField : public TDocGraphicField {
public:
    CDocGraphicField();
    ~CDocGraphicField();
    CDocGraphicField(CDocGraphicField const&) = delete;
    // Copies `src`'s type, name and image; the rectangle stays.
    CDocGraphicField& operator=(CDocGraphicField const& src);

    // Releases the image's header and pixels, whichever are present.
    void free();
    TRawImageContainer* image() { return &(this->TDocGraphicField::image); }
    TRawImageContainer const* image() const { return &(this->TDocGraphicField::image); }

    // A copy of `img`'s header and pixels, then the type and its name. 1, with nothing changed,
    // when there is no image to copy.
    int load(RawImageContainer const* img, int type);
    // The same from another field; its rectangle is not copied. The field itself changes nothing.
    int load(CDocGraphicField const* src);

    int type() const { return FieldType; }
    // Sets the type and the name of the type.
    int setType(int type);
    tagRECT rect() const { return FieldRect; }
    int setRect(tagRECT rect);
    char const* name() const { return FieldName; }
};

static_assert(std::is_standard_layout_v<CDocGraphicField>);
static_assert(sizeof(CDocGraphicField) == 292);

// The library's graphic list followed by the number of slots. It owns the array and the images
// in every slot; slots past the count keep their images until they are reused or the list goes.
class CDocGraphicInfo : public TDocGraphicsInfo {
public:
    CDocGraphicInfo();
    ~CDocGraphicInfo();
    CDocGraphicInfo(CDocGraphicInfo const&) = delete;
    // Copies of `src`'s fields in order, rectangles included.
    CDocGraphicInfo& operator=(CDocGraphicInfo const& src);

    int count() const { return static_cast<int>(nFields); }
    CDocGraphicField* field() const { return static_cast<CDocGraphicField*>(pArrayFields); }
    // Slot `i`, or null outside the used slots.
    CDocGraphicField* field(int i) const;
    // Empties the list; nothing is freed.
    int reset();
    // A new slot at the end; a full array doubles (1, 2, 4, ...).
    CDocGraphicField* add();
    // Exactly `n` slots; fields from position `n` on are dropped.
    int reserve(int n);
    // The first field of `type`, or null.
    CDocGraphicField* find(eGraphicFieldType type) const;

    int capacity() const { return m_capacity; }

private:
    void releaseSlots();

    int32_t m_capacity;
};

static_assert(sizeof(CDocGraphicInfo) == 16);

// The result-container wrappers: moves and byte copies of single containers, the searches of the
// list view, the growth of the owning list, and the questions asked of a whole list. Containers
// are moved and copied 40 bytes at a time; payloads are never touched.
#include "legacy/core/result_container.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "common/strings/unicode_utils.h"

namespace {

// A wildcard cannot be confused with a stored light: light() clears the top four bits, so it does
// not return a value with all bits set.
constexpr eZAVO_Lights anyLight = static_cast<eZAVO_Lights>(-1);
constexpr int anyPage = -1;

// The stored light is compared without its flag bits, so a word of 0x80000006 matches a request
// for 6. The requested light is not masked and must come without flags.
bool lightMatches(CResultContainer const& c, eZAVO_Lights light) {
    return light == anyLight || c.light() == light;
}

// Start positions outside the list find nothing; callers pass 0 or a found position plus one.
bool startInside(int start, uint32_t count) {
    return start >= 0 && static_cast<uint32_t>(start) < count;
}

// Null stands both for another type and for a raw image without a payload, so callers skip the two
// alike. The type is tested first because the cast is valid only for raw images.
TRawImageContainer const* rawImageOf(CResultContainer const& c) {
    if (c.result_type != ZAVO_ResultType_RawImage) {
        return nullptr;
    }
    return static_cast<TRawImageContainer const*>(c.buffer);
}

}  // namespace

void CResultContainer::moveFrom(CResultContainer& src) {
    if (&src == this) {
        return;  // emptying the source would lose the payload pointer
    }
    // The copy goes through the base record. Whatever payload pointer this container held is
    // overwritten, not released.
    std::memcpy(static_cast<TResultContainer*>(this), static_cast<TResultContainer const*>(&src),
                sizeof(TResultContainer));
    // Clearing the source leaves one container with the payload pointer, so the payload is not
    // reachable twice through the pair.
    src.buffer = nullptr;
    src.buf_length = sizeof(void*);
    src.result_type = ZAVO_ResultType_Custom;
}

// Both containers hold the same pointers afterwards, so only one side may release them. The
// previous payload pointer of this container is overwritten without being released.
void CResultContainer::dublicateByRefFrom(CResultContainer& src) {
    if (&src != this) {
        std::memcpy(static_cast<TResultContainer*>(this), static_cast<TResultContainer const*>(&src),
                    sizeof(TResultContainer));
    }
}

// With no length given, the size of a pointer is recorded, the same length that moveFrom() leaves
// in an emptied source.
int CResultContainer::setInternalPointer(void* p, eZAVO_ResultType type) {
    return setInternalPointer(p, static_cast<int>(sizeof(void*)), type);
}

int CResultContainer::setInternalPointer(void* p, eZAVO_ResultType type, int page) {
    setInternalPointer(p, type);
    page_idx = page;
    return 0;
}

// The other two overloads end here. The earlier buffer is not released, so its owner must still
// hold it by another route.
int CResultContainer::setInternalPointer(void* p, int length, eZAVO_ResultType type) {
    buffer = p;
    buf_length = static_cast<uint32_t>(length);
    result_type = type;
    return 0;
}

int CResultContainer::setLight(eZAVO_Lights value) {
    // The qualified name is needed because the member function light() hides the field of the same
    // name.
    TResultContainer::light = value;
    return 0;
}

int CResultContainer::setType(eZAVO_ResultType type) {
    result_type = type;
    return 0;
}

int CResultContainer::setListIndx(int index) {
    list_idx = index;
    return 0;
}

CResultContainer* CResultContainerListR::container(size_t i) const {
    if (List == nullptr || i >= Count) {
        return nullptr;
    }
    // Stepping by wrapper is valid on an array of library records because both types have the same
    // size, as the header asserts.
    return list() + i;
}

CResultContainer* CResultContainerListR::find(eZAVO_ResultType type, std::vector<eZAVO_Lights> const& lights,
                                              int start) const {
    if (lights.empty() || !startInside(start, Count) || List == nullptr) {
        return nullptr;
    }
    // The scan restarts at `start` for each light. With light 1 at position 0 and light 2 at
    // position 1, a request for {2, 1} returns position 1.
    for (eZAVO_Lights light : lights) {
        for (uint32_t i = static_cast<uint32_t>(start); i < Count; ++i) {
            CResultContainer& c = list()[i];
            if (c.result_type == type && lightMatches(c, light)) {
                return &c;
            }
        }
    }
    return nullptr;
}

// To visit all matches, pass the found position plus one as the next start. After a match in the
// last slot that start lies outside the list and `index` keeps its old value, so the loop must end
// on the null return, not on -1.
CResultContainer* CResultContainerListR::find(eZAVO_ResultType type, eZAVO_Lights light, int start,
                                              int* index, int page) const {
    if (!startInside(start, Count) || List == nullptr) {
        return nullptr;
    }
    for (uint32_t i = static_cast<uint32_t>(start); i < Count; ++i) {
        CResultContainer& c = list()[i];
        if (c.result_type == type && lightMatches(c, light) && (page == anyPage || c.page_idx == page)) {
            if (index != nullptr) {
                *index = static_cast<int>(i);
            }
            return &c;
        }
    }
    if (index != nullptr) {
        *index = -1;
    }
    return nullptr;
}

CResultContainer* CResultContainerListR::find(eZAVO_ResultType_Internal type, eZAVO_Lights light, int start,
                                              int* index) const {
    return find(static_cast<eZAVO_ResultType>(type), light, start, index, anyPage);
}

CResultContainerList::~CResultContainerList() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The capacity sits right behind the library's 12-byte record, which callers read in place.
    static_assert(offsetof(CResultContainerList, Count) == 0);
    static_assert(offsetof(CResultContainerList, List) == 4);
    static_assert(offsetof(CResultContainerList, m_capacity) == 12);
#pragma GCC diagnostic pop
    // The array was allocated as wrappers, so it is deleted through the wrapper pointer. The
    // wrappers' destructor is trivial, and payloads remain with their owner.
    delete[] list();
}

// Pointers into the old array are invalid after this call, even when `n` equals the current
// capacity.
void CResultContainerList::reallocate(int n) {
    // Allocation comes first, so a failure leaves the list as it was.
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    // The new slots start zeroed, which addContainer() relies on when it hands one out without
    // clearing it.
    CResultContainer* fresh = n > 0 ? new CResultContainer[static_cast<size_t>(n)]() : nullptr;
    // With 5 containers and `n` 3, the first 3 are kept. The containers at positions 3 and 4 go
    // with the old array, and their payloads are not released.
    uint32_t const kept = n > 0 ? std::min(Count, static_cast<uint32_t>(n)) : 0;
    for (uint32_t i = 0; i < kept; ++i) {
        fresh[i].moveFrom(list()[i]);
    }
    delete[] list();
    List = fresh;
    Count = kept;
    m_capacity = n;
}

CResultContainer* CResultContainerList::addContainer() {
    // Both sides are widened to 64 bits, so the unsigned count and the signed capacity compare by
    // value.
    if (static_cast<int64_t>(Count) >= m_capacity) {
        // A third container in an array of 2 makes it grow to 4. Doubling 1073741824 gives
        // 2147483648, one more than an int holds, so it throws before the list is changed.
        int64_t const grown = m_capacity == 0 ? 1 : int64_t{m_capacity} * 2;
        if (grown > INT_MAX) {
            throw std::bad_alloc();
        }
        reallocate(static_cast<int>(grown));
    }
    // The count is raised only once the slot exists, so a failed growth does not count a missing
    // container. The returned pointer lasts until the array is next replaced.
    return list() + Count++;
}

int CResultContainerList::reserve(int n) {
    reallocate(n);
    return 0;
}

int CResultContainerList::reset() {
    if (List != nullptr && Count > 0) {
        // Slots past the count are zero already, so clearing the used ones is enough to let later
        // additions reuse the array.
        std::memset(static_cast<void*>(List), 0, sizeof(TResultContainer) * Count);
    }
    Count = 0;
    return 0;
}

namespace ResultContainerListNS {

// A width of 0 means that no reference size is set yet. A raw image without a header counts as 0
// by 0: it is passed over before a reference exists, but makes the result false after one. Heights
// compare with their sign, so 480 and -480 differ.
bool checkImagesSize(CResultContainerListR& list) {
    int32_t width = 0;
    int32_t height = 0;
    for (int i = 0; i < list.count(); ++i) {
        TRawImageContainer const* image = rawImageOf(*list.container(static_cast<size_t>(i)));
        if (image == nullptr) {
            continue;
        }
        int32_t const w = image->bmi != nullptr ? image->bmi->bmiHeader.biWidth : 0;
        int32_t const h = image->bmi != nullptr ? image->bmi->bmiHeader.biHeight : 0;
        if (width == 0) {
            width = w;
            height = h;
        } else if (w != width || h != height) {
            return false;
        }
    }
    return true;
}

// Pages 0, 0, 1, 2 give 3, since a repeated page is not counted again. Pages 1, 0 give 1, because
// page 1 came before its turn.
int numberOfPage(CResultContainerListR& list) {
    int n = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (list.container(static_cast<size_t>(i))->page_idx == n) {
            ++n;
        }
    }
    return n;
}

int imageResolution(CResultContainerListR& list) {
    for (int i = 0; i < list.count(); ++i) {
        TRawImageContainer const* image = rawImageOf(*list.container(static_cast<size_t>(i)));
        // An image that states 0 does not end the search; a later one may still supply the value.
        if (image != nullptr && image->bmi != nullptr && image->bmi->bmiHeader.biXPelsPerMeter != 0) {
            return image->bmi->bmiHeader.biXPelsPerMeter;
        }
    }
    return 0;
}

tagSIZE imageSize(CResultContainerListR& list) {
    for (int i = 0; i < list.count(); ++i) {
        TRawImageContainer const* image = rawImageOf(*list.container(static_cast<size_t>(i)));
        if (image == nullptr) {
            continue;
        }
        // The first raw image with a payload decides, so a missing header ends the search even if
        // a later image has one.
        if (image->bmi == nullptr) {
            return tagSIZE{0, 0};
        }
        return tagSIZE{image->bmi->bmiHeader.biWidth, image->bmi->bmiHeader.biHeight};
    }
    return tagSIZE{0, 0};
}

}  // namespace ResultContainerListNS

namespace resultcontainerlist {

int samplePath(CResultContainerListR& list, std::wstring& path) {
    path.clear();
    for (int i = 0; i < list.count(); ++i) {
        CResultContainer const& c = *list.container(static_cast<size_t>(i));
        if (c.result_type != ZAVO_ResultType_Internal_SamplePath) {
            continue;
        }
        // The first container of this type decides: without text it ends the search with 1, and
        // later ones are not tried.
        if (c.buffer == nullptr) {
            return 1;
        }
        path = common::UnicodeUtils::Utf8ToWStr(static_cast<char const*>(c.buffer));
        return 0;
    }
    return 1;
}

int addByRef(CResultContainerList& dst, TResultContainerList& src) {
    // The count is taken once and each container is copied out before the target may grow, so a
    // list appended to itself comes out doubled instead of reading a freed array.
    uint32_t const n = src.List != nullptr ? src.Count : 0;
    for (uint32_t i = 0; i < n; ++i) {
        // addContainer() may free the array that src.List points to, so a reference into it would
        // not do. Reading src.List anew on each pass also follows a list appended to itself into
        // its new array.
        TResultContainer const copy = src.List[i];
        *static_cast<TResultContainer*>(dst.addContainer()) = copy;
    }
    return 0;
}

int dublicateByRef(TResultContainerList& src, CResultContainerList& dst) {
    // Containers already in `dst` are kept up to the new size, so this does not replace them: 3 in
    // `dst` and 2 in `src` leave 2, then grow to 4. An empty `dst` receives exactly the slots it
    // needs.
    dst.reserve(static_cast<int>(src.Count));
    return addByRef(dst, src);
}

}  // namespace resultcontainerlist

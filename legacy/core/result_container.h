// Wrappers that are the recognition library's result container and container list themselves,
// with member functions added: a library list is read in place, and an array of wrappers passes
// back to the library unchanged. The growing list adds only its capacity behind the record. None
// of them owns a payload; payloads are released by their owner through the container model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/container/geometry.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

class CResultContainer : public TResultContainer {
public:
    CResultContainer() : TResultContainer() {}
    // Trivial, so an array of wrappers carries no allocation cookie and is a plain record array.
    ~CResultContainer() = default;

    // Takes all 40 bytes of `src`, which is left as a container without a payload: type 100,
    // length 8, buffer null; its light, XML fields and indices stay.
    void moveFrom(CResultContainer& src);
    // A byte copy: payload and XML text stay shared with `src`.
    void dublicateByRefFrom(CResultContainer& src);

    int setInternalPointer(void* p, eZAVO_ResultType type);
    int setInternalPointer(void* p, eZAVO_ResultType type, int page);
    int setInternalPointer(void* p, int length, eZAVO_ResultType type);
    // The whole light word, flag bits included.
    int setLight(eZAVO_Lights light);
    int setType(eZAVO_ResultType type);
    int setListIndx(int index);

    eZAVO_ResultType type() const { return static_cast<eZAVO_ResultType>(result_type); }
    int page() const { return page_idx; }
    void* internalPointer() const { return buffer; }
    // The light without the four flag bits on top.
    eZAVO_Lights light() const { return static_cast<eZAVO_Lights>(TResultContainer::light & lightMask); }

    static constexpr uint32_t lightMask = 0x0FFFFFFF;
};

// Standard layout puts the record at the wrapper's first byte, so every member keeps the offset
// that common/container/result_container.h pins for TResultContainer.
static_assert(std::is_standard_layout_v<CResultContainer>);
static_assert(sizeof(CResultContainer) == sizeof(TResultContainer));
static_assert(sizeof(CResultContainer) == 40);
static_assert(alignof(CResultContainer) == 4);

// A read-only view that is the library's list record itself; it owns nothing.
class CResultContainerListR : public TResultContainerList {
public:
    CResultContainerListR() : TResultContainerList() {}

    CResultContainer* list() const { return static_cast<CResultContainer*>(List); }
    int count() const { return static_cast<int>(Count); }
    // Null at or past the count.
    CResultContainer* container(size_t i) const;
    CResultContainer* operator[](size_t i) const { return container(i); }

    // The first container of `type` from `start` on, taking the lights as a priority order: a
    // match under an earlier light wins over any match under a later one. A light of -1 matches
    // any light. Null for an empty light list or a start outside the list.
    CResultContainer* find(eZAVO_ResultType type, std::vector<eZAVO_Lights> const& lights, int start) const;
    // The first container from `start` on with `type`, the light (unless -1) and the page
    // (unless -1). `*index` receives its position or -1, and is left alone when `start` lies
    // outside the list.
    CResultContainer* find(eZAVO_ResultType type, eZAVO_Lights light, int start, int* index, int page) const;
    // The same without a page condition.
    CResultContainer* find(eZAVO_ResultType_Internal type, eZAVO_Lights light, int start, int* index) const;
};

static_assert(std::is_standard_layout_v<CResultContainerListR>);
static_assert(sizeof(CResultContainerListR) == sizeof(TResultContainerList));
static_assert(sizeof(CResultContainerListR) == 12);
static_assert(offsetof(CResultContainerListR, List) == 4);

// The list record followed by the number of slots in its array. It owns the array, never the
// payloads; the slots from the count to the capacity are always all zero bytes.
class CResultContainerList : public CResultContainerListR {
public:
    CResultContainerList() = default;
    ~CResultContainerList();
    CResultContainerList(CResultContainerList const&) = delete;
    CResultContainerList& operator=(CResultContainerList const&) = delete;

    // A zeroed slot at the end; a full array doubles (1, 2, 4, ...).
    CResultContainer* addContainer();
    // Exactly `n` slots, also fewer than before: containers from position `n` on are dropped.
    int reserve(int n);
    // Zeroes the used slots and empties the list; the array stays.
    int reset();

    int capacity() const { return m_capacity; }

private:
    void reallocate(int n);

    int32_t m_capacity = 0;
};

static_assert(sizeof(CResultContainerList) == 16);

namespace ResultContainerListNS {

// True when every raw image of the list with a payload has the size of the first one.
bool checkImagesSize(CResultContainerListR& list);
// How many of the pages 0, 1, 2 ... appear in rising order along the list.
int numberOfPage(CResultContainerListR& list);
// Pixels per metre across of the first raw image that states it; 0 when none does.
int imageResolution(CResultContainerListR& list);
// Width and height of the first raw image with a payload; (0, 0) when there is none or it has
// no header.
tagSIZE imageSize(CResultContainerListR& list);

}  // namespace ResultContainerListNS

// The legacy code calls these two without the namespace.
using ResultContainerListNS::checkImagesSize;
using ResultContainerListNS::numberOfPage;

namespace resultcontainerlist {

// The text of the first sample-path container (type 71) as wide text: 0 when found, else 1
// with `path` empty.
int samplePath(CResultContainerListR& list, std::wstring& path);
// Resizes `dst` to `src`'s count (keeping what fits) and then appends byte copies of `src`'s
// containers; payloads stay with their owner.
int dublicateByRef(TResultContainerList& src, CResultContainerList& dst);
// Appends byte copies of `src`'s containers.
int addByRef(CResultContainerList& dst, TResultContainerList& src);

}  // namespace resultcontainerlist

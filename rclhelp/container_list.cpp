// Linear scans over result lists. Distinct pages and indexes are gathered with a linear search
// before sorting, which suits the few pages and indexes a result list has.
#include "rclhelp/container_list.h"

#include <algorithm>
#include <cstdint>

#include "common/container/rcl_holder.h"

namespace rclhelp {

namespace {

// getPages leaves this page out and getPageIndxMin starts its search from it. List indexes give
// the number no special meaning.
constexpr int noPage = 255;

// The records of a list; none when it has no array.
TResultContainer* recordsBegin(TResultContainerList const& list) {
    return list.List;
}

// A null array gives a null end whatever Count says, so begin equals end and every scan in this
// file runs zero times. With an array and a Count of 3 the end is one past the third record.
TResultContainer* recordsEnd(TResultContainerList const& list) {
    return list.List == nullptr ? nullptr : list.List + list.Count;
}

template <class Match>
std::vector<TResultContainer*> select(TResultContainerList const& list, Match match) {
    // The pointers lead into the list's own array, in array order, so writing through one changes
    // the list's record.
    std::vector<TResultContainer*> found;
    for (TResultContainer* rc = recordsBegin(list); rc != recordsEnd(list); ++rc) {
        if (match(*rc)) {
            found.push_back(rc);
        }
    }
    return found;
}

// Distinct values of one field, in the order first met.
template <class Field>
std::vector<int> distinct(std::vector<TResultContainer*> const& containers, Field field, bool skipNoPage) {
    std::vector<int> values;
    for (TResultContainer const* const rc : containers) {
        int const value = field(*rc);
        if (skipNoPage && value == noPage) {
            continue;
        }
        // Repeated values are dropped here: pages 2, 0, 2, 255 give 2, 0 when skipNoPage is set.
        // The callers sort afterwards.
        if (std::find(values.begin(), values.end(), value) == values.end()) {
            values.push_back(value);
        }
    }
    return values;
}

}  // namespace

TResultContainer container(int type, void* data, unsigned long length) {
    // The empty braces zero every field, which puts the record on page 0 with light 0 until a
    // caller changes it.
    TResultContainer rc{};
    rc.result_type = type;
    rc.buffer = data;
    rc.buf_length = static_cast<uint32_t>(length);
    return rc;
}

TResultContainer container(int type, void* data, unsigned long length, unsigned page) {
    TResultContainer rc = container(type, data, length);
    // A page above the signed range wraps: 4294967295 is kept as -1, which getPageIndxMax later
    // ranks above every other page.
    rc.page_idx = static_cast<int32_t>(page);
    return rc;
}

int getExposure(TResultContainer const& container) {
    return static_cast<int>(container.XML_length);
}

void setExposure(TResultContainer& container, int exposure) {
    container.XML_length = static_cast<uint32_t>(exposure);
}

TResultContainer* findFirstContainer(TResultContainerList const& list, int type) {
    TResultContainer* const found =
        std::find_if(recordsBegin(list), recordsEnd(list),
                     [type](TResultContainer const& rc) { return rc.result_type == type; });
    // The end pointer is not a record, so it must become null before it leaves. For a null array
    // both ends are null and the same test covers it.
    return found == recordsEnd(list) ? nullptr : found;
}

TResultContainer* findFirstContainer(TResultContainerList const* list, int type) {
    return list == nullptr ? nullptr : findFirstContainer(*list, type);
}

void* getContainerContent(TResultContainerList const* list, int type) {
    TResultContainer const* const found = findFirstContainer(list, type);
    // Null can mean no list, no record of the type, or a first record without a buffer; the caller
    // cannot tell which.
    return found == nullptr ? nullptr : found->buffer;
}

std::vector<TResultContainer*> findContainer(TResultContainerList const& list, int type) {
    return select(list, [type](TResultContainer const& rc) { return rc.result_type == type; });
}

std::vector<TResultContainer*> findContainer(TResultContainerList const& list, int type, int page) {
    return select(list, [type, page](TResultContainer const& rc) {
        return rc.result_type == type && rc.page_idx == page;
    });
}

std::vector<TResultContainer*> findContainer(TResultContainerPointersList const& list, int type) {
    std::vector<TResultContainer*> found;
    // This list holds an array of pointers, so select cannot walk it and the null array needs its
    // own test; Count is ignored then.
    if (list.List == nullptr) {
        return found;
    }
    for (uint32_t i = 0; i < list.Count; ++i) {
        TResultContainer* const rc = list.List[i];
        if (rc != nullptr && rc->result_type == type) {
            found.push_back(rc);
        }
    }
    return found;
}

std::vector<TResultContainer*> getContainers(TResultContainerList const& list) {
    return select(list, [](TResultContainer const&) { return true; });
}

void GetRclForPage(TResultContainerList const* list, int page, common::container::RclHolder& holder) {
    // Clearing comes before the null test, so a null list leaves an empty holder and not the
    // records of an earlier call.
    holder.clear();
    if (list == nullptr) {
        return;
    }
    // This holder lives only for the call and serves its page lookup; getRcListByPage decides
    // which records count as being on the page.
    common::container::RclHolder const whole(*list, true);
    holder.addNoCopy(whole.getRcListByPage(page));
}

std::vector<int> getPages(std::vector<TResultContainer*> const& containers) {
    std::vector<int> pages = distinct(
        containers, [](TResultContainer const& rc) { return rc.page_idx; }, true);
    // The order is signed, so a page of -1 comes first here and is what getPage returns, while
    // getPageIndxMax picks the same page as the largest.
    std::sort(pages.begin(), pages.end());
    return pages;
}

std::vector<int> getPages(TResultContainerList const& list) {
    return getPages(getContainers(list));
}

int getPage(TResultContainerList const& list) {
    std::vector<int> const pages = getPages(list);
    // A list whose records are all on page 255 also gives 0, the same answer as an empty list.
    return pages.empty() ? 0 : pages.front();
}

int getPageIndxMax(TResultContainerList const& list) {
    uint32_t largest = 0;
    for (int const page : getPages(list)) {
        largest = std::max(largest, static_cast<uint32_t>(page));
    }
    return static_cast<int>(largest);
}

int getPageIndxMin(std::vector<TResultContainer> const& containers) {
    // Only pages below 255 can lower this start value: 7, 2, 255 give 2, while 300 and 255 leave
    // it untouched and the result becomes 0.
    uint32_t smallest = noPage;
    for (TResultContainer const& rc : containers) {
        smallest = std::min(smallest, static_cast<uint32_t>(rc.page_idx));
    }
    return smallest == noPage ? 0 : static_cast<int>(smallest);
}

std::vector<int> getIndexes(std::vector<TResultContainer*> const& containers) {
    // The false keeps 255, which is an ordinary value for a list index.
    std::vector<int> indexes = distinct(
        containers, [](TResultContainer const& rc) { return rc.list_idx; }, false);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

int indexOf(TResultContainerList const& list, TResultContainer const& container) {
    int position = 0;
    for (TResultContainer const* rc = recordsBegin(list); rc != recordsEnd(list); ++rc, ++position) {
        // Buffers compare by address, not by content, so a record with equal bytes in another
        // buffer does not match. With duplicates the first position wins.
        if (rc->result_type == container.result_type && rc->light == container.light &&
            rc->buf_length == container.buf_length && rc->buffer == container.buffer &&
            rc->XML_length == container.XML_length && rc->XML_buffer == container.XML_buffer &&
            rc->list_idx == container.list_idx && rc->page_idx == container.page_idx) {
            return position;
        }
    }
    return -1;
}

std::vector<TResultContainer> convertToContainers(std::vector<TResultContainer*> const& containers) {
    std::vector<TResultContainer> values;
    values.reserve(containers.size());
    for (TResultContainer const* const rc : containers) {
        // Each pointer is followed without a test, so the input must hold no nulls.
        values.push_back(*rc);
    }
    return values;
}

void setLight(TResultContainerList const& list, unsigned light) {
    for (TResultContainer* rc = recordsBegin(list); rc != recordsEnd(list); ++rc) {
        // Uncropped images have a result type of their own and keep their light. The list is
        // const, but its array is not, so records change in place.
        if (rc->result_type == ZAVO_ResultType_RawImage) {
            rc->light = light;
        }
    }
}

}  // namespace rclhelp

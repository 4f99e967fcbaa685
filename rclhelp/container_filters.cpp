// Filters reserve their output at the input's size so they allocate once; type lists are searched
// linearly, as they hold a handful of entries. Splits fill new holders without copying payloads.
#include "rclhelp/container_filters.h"

#include <algorithm>
#include <cstdint>

#include "common/container/rcl_holder.h"
#include "rclhelp/container_list.h"

namespace rclhelp {

namespace {

// The core of the filters here: it keeps the input order and returns a new vector. `Record` is
// either a record or a pointer to one. With pointers the result refers to the very records of the
// input, so changes made through it reach them; with records it holds copies.
template <class Record, class Keep>
std::vector<Record> keepIf(std::vector<Record> const& containers, Keep keep) {
    std::vector<Record> kept;
    kept.reserve(containers.size());
    for (Record const& record : containers) {
        if (keep(record)) {
            kept.push_back(record);
        }
    }
    return kept;
}

TResultContainer const& recordOf(TResultContainer const& record) {
    return record;
}

// Together with the overload above, this lets one predicate serve lists of records and lists of
// pointers. The pointer is not checked, so lists passed to the filters must hold no null entries.
TResultContainer const& recordOf(TResultContainer const* record) {
    return *record;
}

bool contains(std::vector<int> const& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

template <class Record>
std::vector<Record> byLight(std::vector<Record> const& containers, eZAVO_Lights light) {
    return keepIf(containers, [light](Record const& r) { return recordOf(r).light == light; });
}

// Serves both filter and filterNot: a record stays when its membership in `types` equals `inList`.
// With types {1, 5}, a record of type 5 is kept for true and dropped for false. An empty list of
// types therefore keeps nothing for true and everything for false.
template <class Record>
std::vector<Record> byTypes(std::vector<Record> const& containers, std::vector<int> const& types,
                            bool inList) {
    return keepIf(containers, [&types, inList](Record const& r) {
        return contains(types, recordOf(r).result_type) == inList;
    });
}

template <class Record>
std::vector<Record> byExposure(std::vector<Record> const& containers, int exposure) {
    // The exposure word read in place (getExposure lives in another unit and would not inline).
    return keepIf(containers, [exposure](Record const& r) {
        // The exposure is held in the record's XML_length field; the cast makes the comparison one
        // between signed numbers.
        return static_cast<int>(recordOf(r).XML_length) == exposure;
    });
}

}  // namespace

std::vector<TResultContainer> filter(std::vector<TResultContainer> const& containers, eZAVO_Lights light) {
    return byLight(containers, light);
}

std::vector<TResultContainer*> filter(std::vector<TResultContainer*> const& containers, eZAVO_Lights light) {
    return byLight(containers, light);
}

std::vector<TResultContainer> filter(std::vector<TResultContainer> const& containers, eZAVO_ResultType type) {
    return keepIf(containers, [type](TResultContainer const& r) { return r.result_type == type; });
}

std::vector<TResultContainer> filter(std::vector<TResultContainer> const& containers,
                                     std::vector<int> const& types) {
    return byTypes(containers, types, true);
}

std::vector<TResultContainer*> filter(std::vector<TResultContainer*> const& containers,
                                      std::vector<int> const& types) {
    return byTypes(containers, types, true);
}

std::vector<TResultContainer*> filterNot(std::vector<TResultContainer*> const& containers,
                                         std::vector<int> const& types) {
    return byTypes(containers, types, false);
}

std::vector<TResultContainer*> filterByExposure(std::vector<TResultContainer*> const& containers,
                                                int exposure) {
    return byExposure(containers, exposure);
}

std::vector<TResultContainer> filterByExposure(std::vector<TResultContainer> const& containers,
                                               int exposure) {
    return byExposure(containers, exposure);
}

std::vector<TResultContainer> filterByPage(std::vector<TResultContainer> const& containers, int page) {
    return keepIf(containers, [page](TResultContainer const& r) { return r.page_idx == page; });
}

// The signed index of the record is compared as unsigned, so an index of -1 is found under
// 4294967295. splitByIndex converts its indexes the same way, which keeps negative ones matching.
std::vector<TResultContainer> filterByListId(std::vector<TResultContainer> const& containers,
                                             unsigned listIdx) {
    return keepIf(containers, [listIdx](TResultContainer const& r) {
        return static_cast<uint32_t>(r.list_idx) == listIdx;
    });
}

RclHolders splitByPage(common::container::RclHolder const& holder) {
    return splitByPage(holder, getPages(holder));
}

// Gives one holder per page that has records, in the order of `pages`. Pages without records leave
// no gap, so positions need not line up with `pages`: for {0, 1, 2} with nothing on page 1 the
// result has two holders, the second for page 2. A page listed twice gives two holders over the
// same payloads.
RclHolders splitByPage(common::container::RclHolder const& holder, std::vector<int> const& pages) {
    RclHolders split;
    for (int const page : pages) {
        std::vector<TResultContainer*> const records = holder.getRcListByPage(page);
        if (records.empty()) {
            continue;
        }
        auto part = std::make_shared<common::container::RclHolder>();
        part->addNoCopy(records);
        split.push_back(std::move(part));
    }
    return split;
}

// Like splitByPage, but grouped by list index. The records are fetched once before the loop and
// filtered anew for each index. Payloads are shared with `holder`, so a change to a payload's
// contents through a part shows there too.
RclHolders splitByIndex(common::container::RclHolder const& holder) {
    RclHolders split;
    std::vector<TResultContainer> const records = holder.getContainers();
    for (int const index : getIndexes(holder.getRcList())) {
        std::vector<TResultContainer> const ofIndex = filterByListId(records, static_cast<unsigned>(index));
        if (ofIndex.empty()) {
            continue;
        }
        auto part = std::make_shared<common::container::RclHolder>();
        part->addNoCopy(ofIndex);
        split.push_back(std::move(part));
    }
    return split;
}

// The result has two holders in a fixed order, the listed types first and the rest second. Either
// may be empty, unlike in the other splits, so callers can index both without checking the size.
// Records keep their relative order within each.
RclHolders splitByContainerType(common::container::RclHolder const& holder, std::vector<int> const& types) {
    auto const inList = std::make_shared<common::container::RclHolder>();
    auto const others = std::make_shared<common::container::RclHolder>();
    for (TResultContainer const* const record : holder.getRcList()) {
        (contains(types, record->result_type) ? inList : others)->addNoCopy(*record);
    }
    return {inList, others};
}

// Groups the records by light in the order of `lights`; records of lights not listed follow at the
// end. For lights {2, 1}, records with lights 1a, 3a, 2a, 1b become 2a, 1a, 1b, 3a. A light listed
// twice has no further effect, since its records have left `remaining` by then. Pointers are moved
// about, while the records themselves stay unchanged.
void sort(std::vector<TResultContainer*>& containers, std::vector<eZAVO_Lights> const& lights) {
    std::vector<TResultContainer*> remaining = std::move(containers);
    std::vector<TResultContainer*> ordered;
    ordered.reserve(remaining.size());
    for (eZAVO_Lights const light : lights) {
        if (remaining.empty()) {
            break;
        }
        // The stable form keeps the former order both among the records of this light and among
        // those left for later rounds. `ofLight` marks the end of the matches; without any, it
        // equals begin and the two steps below do nothing.
        auto const ofLight =
            std::stable_partition(remaining.begin(), remaining.end(),
                                  [light](TResultContainer const* r) { return r->light == light; });
        ordered.insert(ordered.end(), remaining.begin(), ofLight);
        // Has to follow the insert, because erasing invalidates `ofLight` and removes the entries
        // just copied.
        remaining.erase(remaining.begin(), ofLight);
    }
    ordered.insert(ordered.end(), remaining.begin(), remaining.end());
    containers = std::move(ordered);
}

// Writes through the pointers, so the change is seen by everything else that refers to these
// records. Any grouping by index made before the call, such as by splitByIndex, is not updated.
void setListIndex(std::vector<TResultContainer*> const& containers, int listIdx) {
    for (TResultContainer* const record : containers) {
        record->list_idx = listIdx;
    }
}

// Works like setListIndex on the page number that filterByPage compares.
void setPageIndex(std::vector<TResultContainer*> const& containers, int page) {
    for (TResultContainer* const record : containers) {
        record->page_idx = page;
    }
}

// Changes the type in the holder's own records and leaves their payloads as they are, so `to`
// should be a type whose readers expect the same payload layout. Because types are compared
// exactly, a `from` of -1 changes only records whose type really is -1.
void updateContainerType(common::container::RclHolder& holder, int from, int to) {
    // Not getRcList(from): there a type of -1 matches every record.
    for (TResultContainer* const record : holder.getRcList()) {
        if (record->result_type == from) {
            record->result_type = to;
        }
    }
}

}  // namespace rclhelp

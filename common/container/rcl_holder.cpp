// The holder's bookkeeping of borrowed and owned records, its lookups and removals. Owned
// records are copied with the container Duplicate and released with the container Clear.
// Every growth is reserved before a record is stored, so a failed allocation never leaves an
// owned record unmarked.
#include "common/container/rcl_holder.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/container/container_copy.h"
#include "common/container/serialize.h"
#include "common/strings/filesystem_utils.h"

namespace common::container {

namespace {

// Keeps result records by value in records_, while owned_ lists the positions whose payloads the
// holder must release. Additions append to records_, and the owning ones also note the position;
// rcl_ is a count-and-pointer view of the same array, refreshed whenever records come or go.
// Lookups return pointers into records_, which a later addition or removal may leave stale.
// Removals by type, page or light run a lookup, copy the records found and pass them one by one to
// the base remove, which matches on bytes. Texts that makeXml produces for borrowed records live
// in keptBuffers_ until clear, or move on with moveTo.
constexpr uint32_t lightMask = 0x0FFFFFFF;

// Room for `extra` more entries, growing geometrically.
template <class T>
void reserveMore(std::vector<T>& entries, size_t extra) {
    // With 4 entries in a capacity of 4 and 1 extra, needed is 5 and the reserve asks for 8.
    // Reserving exactly 5 could move the whole array again on each single addition.
    size_t const needed = entries.size() + extra;
    if (needed > entries.capacity()) {
        entries.reserve(std::max(needed, entries.capacity() * 2));
    }
}

// Compares the records themselves, pointers included, not what the pointers lead to: two records
// with equal payloads in different buffers are different here.
bool sameBytes(TResultContainer const& left, TResultContainer const& right) {
    return std::memcmp(&left, &right, sizeof(TResultContainer)) == 0;
}

// A looser identity than sameBytes: the payload pointers play no part. XML_length belongs to the
// key because setExposure keeps the exposure in that field.
bool sameKey(TResultContainer const& left, TResultContainer const& right) {
    return left.light == right.light && left.page_idx == right.page_idx &&
           left.result_type == right.result_type && left.list_idx == right.list_idx &&
           left.XML_length == right.XML_length;
}

// Type -1 stands for every type in the lookups that use this test; the lookups taking a list of
// types use inList, where -1 is an ordinary value.
bool ofType(TResultContainer const& container, int type) {
    return type == -1 || container.result_type == type;
}

// The top four bits of the record's light are ignored, so a stored 0x80000006 matches light 6.
// Only the record's side is masked: a `light` argument with one of those bits set matches nothing.
bool underLight(TResultContainer const& container, eZAVO_Lights light) {
    return (container.light & lightMask) == static_cast<uint32_t>(light);
}

bool inList(std::vector<int> const& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Pointers to the records that match, in holder order. Lookups are const, but the records
// they point at may be changed by the caller.
template <class Match>
std::vector<TResultContainer*> select(std::vector<TResultContainer> const& records, Match match) {
    std::vector<TResultContainer*> found;
    for (TResultContainer const& container : records) {
        if (match(container)) {
            found.push_back(const_cast<TResultContainer*>(&container));
        }
    }
    return found;
}

template <class Match>
bool any(std::vector<TResultContainer> const& records, Match match) {
    return std::any_of(records.begin(), records.end(), match);
}

// The entries of a pointer list; none when it has no array.
std::vector<TResultContainer*> pointersOf(TResultContainerPointersList const& list) {
    // Single entries may still be null; the additions that take the resulting vector skip them.
    TResultContainer* const* const pointers = list.List;
    if (pointers == nullptr) {
        return {};
    }
    return {pointers, pointers + list.Count};
}

// The copy of a record that keeps its page.
TResultContainer deepCopy(TResultContainer const& source) {
    TResultContainer copy{};
    try {
        Duplicate(const_cast<TResultContainer*>(&source), static_cast<unsigned int>(source.page_idx), copy);
    } catch (...) {
        // The copy started out zeroed, so this releases just what Duplicate had attached before it
        // threw.
        Clear(&copy);
        throw;
    }
    return copy;
}

}  // namespace

// ---- RclHolderBase ----

RclHolderBase::RclHolderBase(RclHolderBase const& other) : records_(other.records_) {
    // Only the records are taken over, not owned_ or keptBuffers_: the new holder borrows
    // everything and releases nothing, so `other` must keep its payloads alive for as long as they
    // are used here.
    updateView();
}

RclHolderBase::~RclHolderBase() {
    clear();
}

// No position goes into owned_, so the payload stays the caller's to release and must outlive its
// use here. The returned pointer holds until the record array next changes.
TResultContainer* RclHolderBase::addNoCopy(TResultContainer const& container) {
    records_.push_back(container);
    updateView();
    return &records_.back();
}

TResultContainer* RclHolderBase::addWithOwnership(TResultContainer const& container) {
    // Reserving first means the push into owned_ below cannot fail once the record is stored. If
    // this call throws, the record was not taken and its payload is still the caller's, which
    // addCopy relies on when it clears its copy.
    reserveMore(owned_, 1);
    records_.push_back(container);
    owned_.push_back(records_.size() - 1);
    updateView();
    return &records_.back();
}

TResultContainer* RclHolderBase::addCopy(TResultContainer const& container) {
    TResultContainer copy = deepCopy(container);
    try {
        return addWithOwnership(copy);
    } catch (...) {
        Clear(&copy);
        throw;
    }
}

// Removes every record whose bytes equal the argument's, not just the first, and does nothing when
// there is none. Payloads are released only at owned positions.
void RclHolderBase::remove(TResultContainer const& container) {
    // The argument may be one of the held records, which the erasures below move.
    TResultContainer const target = container;
    bool removed = false;
    for (size_t position = 0; position < records_.size();) {
        if (!sameBytes(records_[position], target)) {
            ++position;
            continue;
        }
        if (auto const owned = std::find(owned_.begin(), owned_.end(), position); owned != owned_.end()) {
            Clear(&records_[position]);
            owned_.erase(owned);
        }
        records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(position));
        // Positions behind the erased record move down by one: with owned_ {1, 3}, erasing record
        // 1 first drops the 1 and then turns the 3 into 2. Without this, a later Clear would hit
        // the wrong record.
        for (size_t& ownedPosition : owned_) {
            if (ownedPosition > position) {
                --ownedPosition;
            }
        }
        removed = true;
    }
    if (removed) {
        updateView();
    }
}

void RclHolderBase::clear() {
    // The payloads go first, because the positions in owned_ mean nothing once records_ is empty.
    for (size_t const position : owned_) {
        Clear(&records_[position]);
    }
    owned_.clear();
    records_.clear();
    keptBuffers_.clear();
    rcl_ = TResultContainerList{};
}

// Appends all records to `target` together with the duty to release them and leaves this holder
// empty. Moving a holder onto itself does nothing.
void RclHolderBase::moveTo(RclHolderBase& target) {
    if (&target == this) {
        return;
    }
    // Everything that can fail is done before anything changes hands.
    reserveMore(target.records_, records_.size());
    reserveMore(target.owned_, owned_.size());
    reserveMore(target.keptBuffers_, keptBuffers_.size());

    size_t const base = target.records_.size();
    target.records_.insert(target.records_.end(), records_.begin(), records_.end());
    for (size_t const position : owned_) {
        // Positions shift by the number of records the target already had: with 3 there, owned
        // positions 0 and 2 become 3 and 5.
        target.owned_.push_back(base + position);
    }
    // Moving the shared pointers does not move the texts, so the XML_buffer pointers in the
    // transferred records stay valid.
    std::move(keptBuffers_.begin(), keptBuffers_.end(), std::back_inserter(target.keptBuffers_));
    target.updateView();

    records_.clear();
    keptBuffers_.clear();
    // The positions must be forgotten here, or this holder's destructor would release payloads
    // that now belong to the target.
    owned_.clear();
    rcl_ = TResultContainerList{};
}

// For an owned record the serializer writes into the record itself. A borrowed record is never
// cleared by this holder, so its text goes into a buffer kept in keptBuffers_, and the record is
// pointed at it; the lender's own record is not changed.
void RclHolderBase::makeXml(ISerialize& serializer) {
    for (size_t position = 0; position < records_.size(); ++position) {
        TResultContainer& container = records_[position];
        if (isOwned(position)) {
            serializer.serialize(container);
            continue;
        }
        auto text = std::make_shared<std::vector<char>>();
        serializer.serialize(container, *text);
        // An empty text leaves the record's XML fields as they were, and also keeps the size - 1
        // below from wrapping around.
        if (text->empty()) {
            continue;
        }
        // Room is made before the record is changed, so a failed allocation cannot leave
        // XML_buffer pointing into a text that is about to be freed.
        reserveMore(keptBuffers_, 1);
        container.XML_buffer = text->data();
        // The last character of the buffer is not counted: a buffer of 11 characters gives a
        // length of 10.
        container.XML_length = static_cast<uint32_t>(text->size() - 1);
        keptBuffers_.push_back(std::move(text));
    }
}

bool RclHolderBase::isOwned(size_t position) const {
    return std::find(owned_.begin(), owned_.end(), position) != owned_.end();
}

// Takes a pointer to a record inside this holder, as the lookups return it; a pointer to a copy of
// the record gives false. std::less is used because it orders pointers into unrelated arrays too,
// which the built-in < does not guarantee.
bool RclHolderBase::owns(TResultContainer const* held) const {
    std::less<TResultContainer const*> const before;
    if (held == nullptr || records_.empty() || before(held, records_.data()) ||
        !before(held, records_.data() + records_.size())) {
        return false;
    }
    return isOwned(static_cast<size_t>(held - records_.data()));
}

// Must run after every change to the number of records, since growth may move the array and leave
// rcl_.List pointing at freed memory. Changes to fields inside a record need no call.
void RclHolderBase::updateView() {
    rcl_.Count = static_cast<uint32_t>(records_.size());
    rcl_.List = records_.data();
}

// ---- RclHolder: construction and additions ----

RclHolder::RclHolder(TResultContainerList const& list, bool noCopy) {
    // Should a copy throw, the base destructor releases the copies made so far.
    if (noCopy) {
        addNoCopy(list);
    } else {
        addCopy(list);
    }
}

RclHolder::RclHolder(TResultContainerList const* list, bool noCopy) {
    if (list == nullptr) {
        return;
    }
    if (noCopy) {
        addNoCopy(*list);
    } else {
        addCopy(*list);
    }
}

RclHolder::RclHolder(std::vector<TResultContainer*> const& containers, bool noCopy) {
    if (noCopy) {
        addNoCopy(containers);
    } else {
        addCopy(containers);
    }
}

RclHolder::RclHolder(RclHolder const& other) : RclHolderBase(other) {}

void RclHolder::addNoCopy(TResultContainerList const& list) {
    TResultContainer const* const records = list.List;
    if (records == nullptr || list.Count == 0) {
        return;
    }
    // Inserting a range requires that it lies outside records_, so the list must not be this
    // holder's own view.
    records_.insert(records_.end(), records, records + list.Count);
    updateView();
}

void RclHolder::addNoCopy(TResultContainerList const* list) {
    if (list != nullptr) {
        addNoCopy(*list);
    }
}

void RclHolder::addNoCopy(TResultContainerPointersList const& list) {
    addNoCopy(pointersOf(list));
}

void RclHolder::addNoCopy(std::vector<TResultContainer*> const& containers) {
    reserveMore(records_, containers.size());
    for (TResultContainer const* const container : containers) {
        if (container != nullptr) {
            records_.push_back(*container);
        }
    }
    updateView();
}

void RclHolder::addNoCopy(std::vector<TResultContainer> const& containers) {
    records_.insert(records_.end(), containers.begin(), containers.end());
    updateView();
}

// Borrows all records of `other`, including those it owns; `other` goes on owning them and has to
// outlive their use here.
void RclHolder::addNoCopy(RclHolder const& other) {
    addNoCopy(other.records_);
}

void RclHolder::addUniqueNoCopy(TResultContainerList const& list) {
    TResultContainer const* const records = list.List;
    if (records == nullptr || list.Count == 0) {
        return;
    }
    for (uint32_t i = 0; i < list.Count; ++i) {
        // The check sees records added earlier in this loop, so of several list entries with the
        // same key only the first is added, and none if the holder already has that key.
        if (!hasRc(records[i])) {
            RclHolderBase::addNoCopy(records[i]);
        }
    }
}

void RclHolder::addWithOwnership(TResultContainerList const& list) {
    TResultContainer const* const records = list.List;
    if (records == nullptr || list.Count == 0) {
        return;
    }
    // With both vectors reserved, the loop cannot fail halfway: either all the payloads are taken
    // over or none. The array that holds the list's records is not taken and stays with the
    // caller.
    reserveMore(records_, list.Count);
    reserveMore(owned_, list.Count);
    for (uint32_t i = 0; i < list.Count; ++i) {
        records_.push_back(records[i]);
        owned_.push_back(records_.size() - 1);
    }
    updateView();
}

void RclHolder::addCopy(TResultContainerList const& list) {
    TResultContainer const* const records = list.List;
    if (records == nullptr || list.Count == 0) {
        return;
    }
    // Copies made before a failing one stay in the holder as owned records. The list must not be
    // this holder's own view, because adding may move the array being read.
    for (uint32_t i = 0; i < list.Count; ++i) {
        RclHolderBase::addCopy(records[i]);
    }
}

void RclHolder::addCopy(TResultContainerList const* list) {
    if (list != nullptr) {
        addCopy(*list);
    }
}

void RclHolder::addCopy(TResultContainerPointersList const& list) {
    addCopy(pointersOf(list));
}

void RclHolder::addCopy(std::vector<TResultContainer*> const& containers) {
    for (TResultContainer const* const container : containers) {
        if (container != nullptr) {
            RclHolderBase::addCopy(*container);
        }
    }
}

// ---- Lookups ----

std::vector<TResultContainer*> RclHolder::getRcList() const {
    return select(records_, [](TResultContainer const&) { return true; });
}

std::vector<TResultContainer*> RclHolder::getRcList(int type) const {
    return select(records_, [type](TResultContainer const& rc) { return ofType(rc, type); });
}

std::vector<TResultContainer*> RclHolder::getRcList(int type, eZAVO_Lights light) const {
    return select(records_, [type, light](TResultContainer const& rc) {
        return ofType(rc, type) && underLight(rc, light);
    });
}

// The result follows the order of `lights`, not holder order, and a light given twice yields its
// records twice. The full light word is compared here, without the mask used for a single light.
std::vector<TResultContainer*> RclHolder::getRcList(int type, std::vector<eZAVO_Lights> const& lights) const {
    std::vector<TResultContainer*> found;
    for (eZAVO_Lights const light : lights) {
        std::vector<TResultContainer*> const lit =
            select(records_, [type, light](TResultContainer const& rc) {
                return ofType(rc, type) && rc.light == static_cast<uint32_t>(light);
            });
        found.insert(found.end(), lit.begin(), lit.end());
    }
    return found;
}

// The page must match exactly; -1 finds only records whose page is -1.
std::vector<TResultContainer*> RclHolder::getRcList(int type, int page) const {
    return select(records_, [type, page](TResultContainer const& rc) {
        return ofType(rc, type) && rc.page_idx == page;
    });
}

// Wider on pages than the other lookups: page -1 accepts every page, and a record with page -1 is
// found for any page asked for.
std::vector<TResultContainer*> RclHolder::getRcList(int type, int page, eZAVO_Lights light) const {
    return select(records_, [type, page, light](TResultContainer const& rc) {
        return ofType(rc, type) && underLight(rc, light) &&
               (page == -1 || rc.page_idx == page || rc.page_idx == -1);
    });
}

// With a list index the page is exact again, so -1 is no wildcard here.
std::vector<TResultContainer*> RclHolder::getRcList(int type, int page, eZAVO_Lights light,
                                                    unsigned int listIdx) const {
    return select(records_, [type, page, light, listIdx](TResultContainer const& rc) {
        return ofType(rc, type) && underLight(rc, light) && rc.page_idx == page &&
               static_cast<unsigned int>(rc.list_idx) == listIdx;
    });
}

std::vector<TResultContainer*> RclHolder::getRcList(std::vector<int> const& types) const {
    return select(records_, [&types](TResultContainer const& rc) { return inList(types, rc.result_type); });
}

std::vector<TResultContainer*> RclHolder::getFilteredRcl(std::vector<int> const& types) const {
    return select(records_, [&types](TResultContainer const& rc) { return !inList(types, rc.result_type); });
}

std::vector<TResultContainer*> RclHolder::getRcList(std::vector<TResultContainer> const& containers) const {
    std::vector<TResultContainer*> found;
    for (TResultContainer const& wanted : containers) {
        std::vector<TResultContainer*> const equal =
            select(records_, [&wanted](TResultContainer const& rc) { return sameBytes(rc, wanted); });
        found.insert(found.end(), equal.begin(), equal.end());
    }
    return found;
}

std::vector<TResultContainer*> RclHolder::getRcListByPage(int page) const {
    return select(records_, [page](TResultContainer const& rc) { return rc.page_idx == page; });
}

std::vector<TResultContainer*> RclHolder::getRcListByList(int listIdx) const {
    return select(records_, [listIdx](TResultContainer const& rc) { return rc.list_idx == listIdx; });
}

// The records are copied but their payloads are shared, so the result is usable only while those
// payloads live.
std::vector<TResultContainer> RclHolder::getContainers() const {
    return records_;
}

bool RclHolder::hasRc(int type) const {
    return any(records_, [type](TResultContainer const& rc) { return ofType(rc, type); });
}

bool RclHolder::hasRc(int type, int page) const {
    return !getRcList(type, page).empty();
}

bool RclHolder::hasRc(int type, eZAVO_Lights light) const {
    return !getRcList(type, light).empty();
}

bool RclHolder::hasRc(int type, int page, eZAVO_Lights light) const {
    return !getRcList(type, page, light).empty();
}

bool RclHolder::hasRc(int type, int page, eZAVO_Lights light, unsigned int listIdx) const {
    return !getRcList(type, page, light, listIdx).empty();
}

// Matches by key, not by bytes, so a deep copy of a held record counts as present.
bool RclHolder::hasRc(TResultContainer const& container) const {
    return any(records_, [&container](TResultContainer const& rc) { return sameKey(rc, container); });
}

// ---- Removals and changes ----

void RclHolder::remove(std::vector<TResultContainer*> const& containers) {
    // The pointers may point into the holder: take the records by value first.
    std::vector<TResultContainer> values;
    values.reserve(containers.size());
    for (TResultContainer const* const container : containers) {
        if (container != nullptr) {
            values.push_back(*container);
        }
    }
    remove(values);
}

void RclHolder::remove(std::vector<TResultContainer> const& containers) {
    for (TResultContainer const& container : containers) {
        RclHolderBase::remove(container);
    }
}

// Goes through the list-of-types lookup, so -1 removes only records whose type is -1, whereas in
// the overloads with a light it stands for every type.
void RclHolder::remove(int type) {
    remove(getRcList(std::vector<int>{type}));
}

void RclHolder::remove(std::vector<int> const& types) {
    remove(getRcList(types));
}

void RclHolder::remove(int type, eZAVO_Lights light) {
    remove(getRcList(type, light));
}

// Inherits the wide page match of its lookup: asking for page 0 also removes matching records with
// page -1, and page -1 removes them from all pages.
void RclHolder::remove(int type, int page, eZAVO_Lights light) {
    remove(getRcList(type, page, light));
}

// Here -1 is the type wildcard, while the page is matched exactly.
void RclHolder::removeByPage(int page) {
    remove(getRcList(-1, page));
}

// Keeps only the listed types; an empty list therefore empties the holder.
void RclHolder::removeNot(std::vector<int> const& types) {
    remove(getFilteredRcl(types));
}

// Changes the holder's own records only, so the lender of a borrowed record sees no difference.
// Copies of records taken before the call may no longer match by bytes in remove.
void RclHolder::setPageIndex(int page) {
    for (TResultContainer& container : records_) {
        container.page_idx = page;
    }
}

void RclHolder::setExposure(int exposure) {
    for (TResultContainer& container : records_) {
        // The exposure shares this field with the text length that makeXml stores, so whichever
        // call runs last decides its value. It also changes the key that hasRc and addUniqueNoCopy
        // compare.
        container.XML_length = static_cast<uint32_t>(exposure);
    }
}

}  // namespace common::container

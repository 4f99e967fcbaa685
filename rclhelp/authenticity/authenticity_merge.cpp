// A merged check list is built from borrowed check pointers and then deep-copied into the existing
// container's payload record, which keeps its address: callers may hold it. Element merges grow the
// incoming check's element array with deep copies, which that check then owns.
#include "rclhelp/authenticity/authenticity_merge.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/container/cv/rect_utils.h"
#include "common/container/fields/field_lookups.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_authenticity_copy.h"
#include "common/container/records_graphics.h"
#include "common/container/vendor_enums.h"
#include "legacy/authenticity_check.h"
#include "rclhelp/container_list.h"

namespace {

using common::container::RclHolder;

// Brings incoming authenticity and graphics containers together with those a holder already has.
// The two list-wide functions walk the incoming list type by type and pass each container to a
// single-container merge, which looks up the held counterpart and then copies the incoming one in,
// replaces an empty one or combines both payloads. Authenticity payloads are combined check by
// check: the incoming check stands for its type, and for three types the element merges first
// bring over elements it lacks. Graphics payloads are combined into a new container, and the old
// one is removed after the new one is in place.
constexpr int32_t kBarcodeFormatCheck = 0x10000;
constexpr int32_t kFingerprintComparison = 0x100000;
constexpr int32_t kLiveness = 0x200000;

// The check's element pointers (none for a null array or a count below 1).
std::vector<void*> elementsOf(TAuthenticityCheckResult const& check) {
    void** const list = check.List;
    int32_t const count = check.Count;
    if (list == nullptr || count <= 0) {
        return {};
    }
    return std::vector<void*>(list, list + count);
}

// Appends copies of the source's elements that have no twin among the target's (including those
// appended before) and, when any were appended, gives the target the longer array. True when the
// count changed.
template <class Element>
bool appendMissingElements(TAuthenticityCheckResult& target, TAuthenticityCheckResult const& source,
                           std::function<bool(Element const&, Element const&)> const& twins) {
    // The target's null entries stay in this working list and therefore in the final count, while
    // null entries of the source are skipped.
    std::vector<void*> working = elementsOf(target);
    std::size_t const before = working.size();
    for (void* const element : elementsOf(source)) {
        if (element == nullptr) {
            continue;
        }
        auto const& incoming = *static_cast<Element const*>(element);
        // The search covers the list as it grows. With target {A} and source {A, B, B}, the first
        // B is appended, the second finds it, and Count goes from 1 to 2.
        bool const found = std::any_of(working.begin(), working.end(), [&](void* held) {
            return held != nullptr && twins(*static_cast<Element const*>(held), incoming);
        });
        if (!found) {
            working.push_back(common::container::Duplicate(&incoming, static_cast<Element*>(nullptr)));
        }
    }
    if (working.size() == before) {
        return false;
    }
    // The longer array is filled before the old one is freed. Only the pointer array is deleted,
    // since the old elements live on through the copied pointers, so List must have come from
    // new[].
    auto* const array = new void*[working.size()];
    std::copy(working.begin(), working.end(), array);
    delete[] target.List;
    target.List = array;
    target.Count = static_cast<int32_t>(working.size());
    return true;
}

// Equal types matter because the callers cast the untyped elements of both checks to one element
// type. The target may have no elements at all. A negative source count passes here but yields no
// elements later, so nothing is appended.
bool mergeable(TAuthenticityCheckResult const* target, TAuthenticityCheckResult const* source) {
    return target != nullptr && source != nullptr && source->Count != 0 && source->List != nullptr &&
           target->Type == source->Type;
}

// Adds an owned deep copy of the container, keeping its page.
void addCopy(RclHolder& holder, TResultContainer const& container) {
    holder.addCopy(container);
}

}  // namespace

void mergeIdentResultAuthResults(TAuthenticityCheckResult* target, TAuthenticityCheckResult const* source) {
    if (!mergeable(target, source)) {
        return;
    }
    // Two elements are twins only when both type and id agree, so the same element type with
    // another id is appended.
    bool const grown = appendMissingElements<TIdentResult>(
        *target, *source, [](TIdentResult const& held, TIdentResult const& incoming) {
            return held.ElementType == incoming.ElementType && held.ElementID == incoming.ElementID;
        });
    // Without new elements the stored Result is kept as it is, even if it differs from what the
    // loop below would compute.
    if (!grown) {
        return;
    }
    // One failed element decides the result and ends the loop; otherwise one passed element is
    // enough. Passed, not done, failed gives failed; not done, passed gives passed; a list with
    // neither value stays not done.
    int32_t result = checkNotDone;
    for (void* const element : elementsOf(*target)) {
        if (element == nullptr) {
            continue;
        }
        uint16_t const elementResult = static_cast<TIdentResult const*>(element)->ElementResult;
        if (elementResult == checkPassed) {
            result = checkPassed;
        } else if (elementResult == checkFailed) {
            result = checkFailed;
            break;
        }
    }
    target->Result = result;
}

void mergeSecurityFeatureCheckAuthResults(TAuthenticityCheckResult* target,
                                          TAuthenticityCheckResult const* source) {
    if (!mergeable(target, source)) {
        return;
    }
    // The element type alone is compared here, so of several source elements with one new type
    // only the first is appended.
    bool const grown = appendMissingElements<TSecurityFeatureCheck>(
        *target, *source, [](TSecurityFeatureCheck const& held, TSecurityFeatureCheck const& incoming) {
            return held.ElementType == incoming.ElementType;
        });
    if (!grown) {
        return;
    }
    // The older model's rule, run over a wrapper that borrows the target's elements.
    AuthenticityCheckResult wrapper;
    static_cast<TAuthenticityCheckResult&>(wrapper) = *target;
    // This works on the wrapper's record, not on the target, so the record has to be copied back
    // before the wrapper lets go of it.
    wrapper.generateCommonResult();
    *target = static_cast<TAuthenticityCheckResult const&>(wrapper);
    wrapper.release();  // the elements stay the target's
}

namespace rclhelp {

std::vector<TAuthenticityCheckResult*> mergeAuthCheckLists(TAuthenticityCheckList const& existing,
                                                           TAuthenticityCheckList const& incoming) {
    std::vector<TAuthenticityCheckResult*> merged;
    TAuthenticityCheckResult** const incomingChecks = incoming.List;
    int32_t const incomingCount = incoming.Count;
    if (incomingChecks != nullptr && incomingCount > 0) {
        // The incoming checks go in first, so they keep their order at the front and take
        // precedence over existing checks of the same type. Null entries are carried along.
        merged.assign(incomingChecks, incomingChecks + incomingCount);
    }
    TAuthenticityCheckResult** const existingChecks = existing.List;
    int32_t const existingCount = existing.Count;
    for (int32_t i = 0; existingChecks != nullptr && i < existingCount; ++i) {
        TAuthenticityCheckResult* const check = existingChecks[i];
        if (check == nullptr) {
            continue;
        }
        int32_t const type = check->Type;
        // The search includes existing checks added by earlier rounds. If the existing list holds
        // two checks of a type the incoming list lacks, the first is added and the second is then
        // treated as its twin.
        auto const twin = std::find_if(
            merged.begin(), merged.end(),
            [type](TAuthenticityCheckResult const* held) { return held != nullptr && held->Type == type; });
        // A twin of any type not handled below is left out, so the check already in the list
        // replaces it. Existing {0x1, 0x10000} with incoming {0x1} gives the incoming 0x1 followed
        // by the existing 0x10000.
        if (twin == merged.end()) {
            merged.push_back(check);
        } else if (type == kBarcodeFormatCheck) {
            mergeSecurityFeatureCheckAuthResults(*twin, check);
        } else if (type == kFingerprintComparison || type == kLiveness) {
            mergeIdentResultAuthResults(*twin, check);
        }
    }
    return merged;
}

void mergeAuthenticityResults(RclHolder& holder, TResultContainer const* incoming) {
    if (incoming == nullptr) {
        return;
    }
    std::vector<TResultContainer*> const held = holder.getRcList(incoming->result_type, incoming->page_idx);
    if (held.empty()) {
        addCopy(holder, *incoming);
        return;
    }
    // Only the first matching container takes part; further ones of the same type and page stay as
    // they are.
    TResultContainer* const existing = held.front();
    if (existing->buffer == nullptr) {
        holder.remove(*existing);
        addCopy(holder, *incoming);
        return;
    }
    // An incoming container without a payload has nothing to add and must not wipe out the held
    // checks.
    if (incoming->buffer == nullptr) {
        return;
    }
    auto* const existingList = static_cast<TAuthenticityCheckList*>(existing->buffer);
    std::vector<TAuthenticityCheckResult*> merged =
        mergeAuthCheckLists(*existingList, *static_cast<TAuthenticityCheckList const*>(incoming->buffer));
    TAuthenticityCheckList const borrowed{static_cast<int32_t>(merged.size()), merged.data()};
    // The deep copy has to be finished before the old list is released, because some pointers in
    // `merged` may refer to checks of that old list.
    TAuthenticityCheckList* const fresh =
        common::container::Duplicate(&borrowed, static_cast<TAuthenticityCheckList*>(nullptr));
    // Swapping the contents puts the new checks behind the old address and leaves the previous
    // ones in `fresh`, so the next line disposes of those. Pointers in `merged` must not be used
    // after that.
    std::swap(*fresh, *existingList);
    common::container::Delete(fresh);
    // The stored XML no longer matches. A borrowed record's text is its owner's to free.
    if (holder.owns(existing)) {
        delete[] existing->XML_buffer;
    }
    existing->XML_buffer = nullptr;
    existing->XML_length = 0;
}

void mergeAuthenticityResults(RclHolder& holder, TAuthenticityCheckResult const& check, int resultType,
                              int page) {
    // The record type needs a non-const pointer. For the three types with element merges the
    // object behind `check` can gain elements, so it must be modifiable. The list and container on
    // the stack only need to last for the call, as the holder takes deep copies.
    TAuthenticityCheckResult* entries[] = {const_cast<TAuthenticityCheckResult*>(&check)};
    TAuthenticityCheckList list{1, entries};
    TResultContainer container{};
    container.result_type = resultType;
    container.page_idx = page;
    container.buffer = &list;
    mergeAuthenticityResults(holder, &container);
}

void mergeCorrespondingAuthResults(RclHolder& holder, TResultContainerList const* list) {
    if (list == nullptr) {
        return;
    }
    for (int const type : {ZAVO_ResultType_Authenticity, ZAVO_ResultType_Portrait_Comparison,
                           ZAVO_ResultType_FingerPrint_Comparison}) {
        // Each container is merged before the next is looked at, so a second incoming one of the
        // same type and page joins what the first left in the holder.
        for (TResultContainer const* const container : findContainer(*list, type)) {
            mergeAuthenticityResults(holder, container);
        }
    }
}

void mergeGraphicResults(RclHolder& holder, TResultContainer const* incoming, int resultType) {
    // Unlike the authenticity merge, an incoming container without a payload is ignored even when
    // the holder has no counterpart.
    if (incoming == nullptr || incoming->buffer == nullptr) {
        return;
    }
    // `resultType` steers only this lookup. A copy added for lack of a match keeps the incoming
    // container's own type, so callers should pass that same type.
    std::vector<TResultContainer*> const held = holder.getRcList(
        resultType, incoming->page_idx, static_cast<eZAVO_Lights>(incoming->light), incoming->list_idx);
    if (held.empty()) {
        addCopy(holder, *incoming);
        return;
    }
    // Additions move the held records: work on a copy of the existing record.
    TResultContainer const existing = *held.front();
    if (existing.buffer == nullptr) {
        holder.remove(existing);
        addCopy(holder, *incoming);
        return;
    }
    std::vector<TDocGraphicField> fields = common::field::findUniqueFields(
        common::field::obtainGraphicFields(*static_cast<TDocGraphicsInfo const*>(existing.buffer)),
        common::field::obtainGraphicFields(*static_cast<TDocGraphicsInfo const*>(incoming->buffer)));
    TDocGraphicsInfo merged{static_cast<uint32_t>(fields.size()), fields.empty() ? nullptr : fields.data()};
    // Starting from zero leaves the XML text and its length empty, so text describing the old
    // fields is not carried over to the merged container.
    TResultContainer container{};
    container.result_type = existing.result_type;
    container.light = existing.light;
    container.buf_length = existing.buf_length;
    container.list_idx = existing.list_idx;
    container.page_idx = existing.page_idx;
    container.buffer = &merged;
    // The copy is made while the old container is still in the holder, so whatever the collected
    // fields refer to in its payload is still alive. Removing it first would break that.
    addCopy(holder, container);
    holder.remove(existing);
}

void mergeCorrespondingGraphicResults(RclHolder& holder, TResultContainerList const* list) {
    if (list == nullptr) {
        return;
    }
    for (int const type :
         {ZAVO_ResultType_Graphics, ZAVO_ResultType_FingerPrints, ZAVO_ResultType_LivePortrait,
          ZAVO_ResultType_ExtPortrait, ZAVO_ResultType_BarCodes_ImageData}) {
        for (TResultContainer const* const container : findContainer(*list, type)) {
            // The type of the current round is also the container's own type, which keeps lookup
            // and added copies consistent.
            mergeGraphicResults(holder, container, type);
        }
    }
}

}  // namespace rclhelp

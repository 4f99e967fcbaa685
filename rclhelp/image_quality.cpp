// Image quality results: lookups and folds over TImageQualityCheckList payloads, and the merge of
// new checks into a holder, which deep-copies them so the holder never borrows the caller's.
#include "rclhelp/image_quality.h"

#include <utility>

#include "common/container/container_copy.h"
#include "common/container/rcl_holder.h"
#include "common/modularity/module_gateway.h"
#include "common/modularity/process_function.h"
#include "rclhelp/container_list.h"

namespace {

// Reads the checks out of quality records, folds them into verdicts and merges further checks into
// a holder. Payloads are reached through listOf and walked with forEachCheck, so missing lists and
// null entries are dealt with in one place. Overall verdicts go through fold, yes-or-no answers
// through anyFailed. The merge gathers the checks a holder already has, copies them together with
// the new ones and leaves the result in the first quality record; the handwriting path ends in
// that same merge. Pointers returned by the lookups lead into the records' own payloads.
constexpr int kQualityType = ZAVO_ResultType_InputImageQuality;

// A null record gives a null list, so a failed record lookup can be passed straight in. The result
// type is not tested: the caller must have picked the record by kQualityType before the payload is
// cast.
TImageQualityCheckList* listOf(TResultContainer const* rc) {
    return rc == nullptr ? nullptr : static_cast<TImageQualityCheckList*>(rc->buffer);
}

bool hasChecks(TImageQualityCheckList const* list) {
    return list != nullptr && list->List != nullptr && list->Count != 0;
}

// Entries of a list may be null; they hold no check.
template <typename Visit>
void forEachCheck(TImageQualityCheckList const* list, Visit&& visit) {
    if (!hasChecks(list)) {
        return;
    }
    for (uint32_t i = 0; i < list->Count; ++i) {
        if (TImageQualityCheck* const check = list->List[i]) {
            visit(check);
        }
    }
}

bool isType(TImageQualityCheck const* check, eImageQualityCheckType type) {
    return check->type == static_cast<uint32_t>(type);
}

// 0 when any counted check fails, else 1 when any passes, else 2.
template <typename Range>
eCheckResult fold(Range const& checks, bool withGlares) {
    // One failure settles the verdict at once, whatever passed before it. Results 1, 2, 0 give 0;
    // results 2, 1 give 1; results 2, 2 give 2, as does a range in which no check counts.
    bool passed = false;
    for (TImageQualityCheck const* const check : checks) {
        if (check == nullptr || (!withGlares && isType(check, IQC_ImageGlares))) {
            continue;
        }
        if (check->result == checkFailed) {
            return checkFailed;
        }
        passed = passed || check->result == checkPassed;
    }
    return passed ? checkPassed : checkNotDone;
}

std::vector<TImageQualityCheck*> checksOf(TImageQualityCheckList const* list) {
    std::vector<TImageQualityCheck*> checks;
    forEachCheck(list, [&checks](TImageQualityCheck* check) { checks.push_back(check); });
    return checks;
}

TResultContainer* firstQualityRecord(common::container::RclHolder& holder) {
    return rclhelp::findFirstContainer(static_cast<TResultContainerList const&>(holder), kQualityType);
}

bool anyFailed(TImageQualityCheckList* list, eImageQualityCheckType type) {
    bool failed = false;
    forEachCheck(list, [&failed, type](TImageQualityCheck const* check) {
        // Once set, the flag stays set, so a later passed check of the same type cannot hide an
        // earlier failure.
        failed = failed || (isType(check, type) && check->result == checkFailed);
    });
    return failed;
}

}  // namespace

// Looks at each check of the type, not just the first. With two focus checks, results 1 and then
// 0, this is false, while getQACheck for the same list and type reports 1.
bool validateQACheck(TImageQualityCheckList* list, eImageQualityCheckType type, bool /*flag*/) {
    return !anyFailed(list, type);
}

namespace rclhelp::qa {

TImageQualityCheck* getContainerContent(TResultContainerList* list, eImageQualityCheckType type) {
    return getImageQualityCheck(listOf(findFirstContainer(list, kQualityType)), type);
}

TImageQualityCheck* getImageQualityCheck(TImageQualityCheckList* list, eImageQualityCheckType type) {
    TImageQualityCheck* found = nullptr;
    forEachCheck(list, [&found, type](TImageQualityCheck* check) {
        // The walk goes on after a match, so the null test is what keeps the first check of the
        // type instead of the last.
        if (found == nullptr && isType(check, type)) {
            found = check;
        }
    });
    return found;
}

int getQACheck(common::container::RclHolder& holder) {
    // -1 stands for "no record seen yet" and survives only if the loop never runs. A record with
    // an empty list turns it into 2, so callers can tell a missing record from one without
    // finished checks.
    int result = -1;
    for (TResultContainer const* const rc : holder.getRcList(kQualityType)) {
        TImageQualityCheckList const* const list = listOf(rc);
        const int each = hasChecks(list) ? fold(checksOf(list), false) : checkNotDone;
        // A later record replaces the verdict only when it has one of its own. Records folding to
        // 1, 2 keep 1; records folding to 2, 1 end at 1; records folding to 1, 0 end at 0 and stop
        // the loop.
        if (result == -1 || each != checkNotDone) {
            result = each;
        }
        if (result == checkFailed) {
            break;
        }
    }
    return result;
}

eCheckResult getQACheck(TImageQualityCheckList* list, bool allTypes) {
    // The second argument's type picks the overload: a bool folds the whole list, an
    // eImageQualityCheckType reads a single check.
    return hasChecks(list) ? fold(checksOf(list), allTypes) : checkNotDone;
}

eCheckResult getQACheck(common::container::RclHolder& holder, eImageQualityCheckType type) {
    return getQACheck(listOf(firstQualityRecord(holder)), type);
}

eCheckResult getQACheck(TImageQualityCheckList* list, eImageQualityCheckType type) {
    TImageQualityCheck const* const check = getImageQualityCheck(list, type);
    return check == nullptr ? checkNotDone : static_cast<eCheckResult>(check->result);
}

bool hasNoGlares(common::container::RclHolder& holder, bool flag) {
    // Without a quality record the list is null and the answer is true, so true can also mean that
    // glare was not examined.
    return validateQACheck(listOf(firstQualityRecord(holder)), IQC_ImageGlares, flag);
}

bool hasNoMoire(common::container::RclHolder& holder, bool flag) {
    return validateQACheck(listOf(firstQualityRecord(holder)), IQC_ImageMoire, flag);
}

bool isInFocus(common::container::RclHolder& holder, bool allPages) {
    bool result = true;
    for (TResultContainer const* const rc : holder.getRcList(kQualityType)) {
        TImageQualityCheckList* const list = listOf(rc);
        if (list == nullptr) {
            continue;
        }
        result = !anyFailed(list, IQC_ImageFocus);
        // One test serves both modes. With allPages the loop stops at the first record with a
        // failed focus check and returns false; without it, at the first record free of one and
        // returns true. Otherwise the last examined record's answer stands.
        if (result != allPages) {
            break;
        }
    }
    return result;
}

std::vector<TImageQualityCheck*> fillRclWithQAResult(std::vector<TResultContainer*> const& containers) {
    std::vector<TImageQualityCheck*> checks;
    for (TResultContainer const* const rc : containers) {
        // The result type is not checked here, so the vector must hold quality records only; the
        // callers in this file select them by type.
        forEachCheck(listOf(rc), [&checks](TImageQualityCheck* check) { checks.push_back(check); });
    }
    return checks;
}

std::vector<TImageQualityCheck*> getQACheckList(common::container::RclHolder& holder) {
    return fillRclWithQAResult(holder.getRcList(kQualityType));
}

std::vector<TImageQualityCheck*> getQACheckList(common::container::RclHolder& holder, unsigned page) {
    return fillRclWithQAResult(holder.getRcList(kQualityType, static_cast<int>(page)));
}

void addToRcl(std::vector<TImageQualityCheck*>& checks, common::container::RclHolder& holder, int page) {
    if (checks.empty()) {
        return;
    }
    // The existing checks come first, so a lookup of the first check of a type still finds the
    // older one after the merge.
    std::vector<TImageQualityCheck*> merged = getQACheckList(holder);
    merged.insert(merged.end(), checks.begin(), checks.end());

    // The list and the container live on the stack and borrow the check pointers. The holder must
    // receive only the duplicate, since these are gone when the function returns.
    TImageQualityCheckList list{static_cast<uint32_t>(merged.size()), 0, merged.data()};
    TResultContainer container{};
    container.result_type = kQualityType;
    container.buf_length = 8;
    container.buffer = &list;
    container.page_idx = page;
    TResultContainer copy{};
    common::container::Duplicate(&container, static_cast<unsigned>(page), copy);
    // Releases whatever list ends up in the copy when it goes.
    common::container::RclHolder merging;
    TResultContainer* const held = merging.addWithOwnership(copy);

    TResultContainer* const first = firstQualityRecord(holder);
    TImageQualityCheckList* target = nullptr;
    if (first == nullptr || first->buffer == nullptr) {
        // A record without a list has nothing to exchange: the merged list comes as a record of
        // its own, so no check is lost. The list itself stays where it is when the record moves.
        target = listOf(held);
        merging.moveTo(holder);
    } else {
        // Exchanging the list contents rather than the records keeps the first record's page and
        // buffer pointer. The old list moves into the temporary holder and is released with it,
        // after its checks have been copied. The page argument therefore has no effect on an
        // existing record.
        std::swap(*listOf(first), *listOf(held));
        target = listOf(first);
    }
    // The verdict must be computed last, because it has to cover old and new checks together.
    target->result = getQACheck(target, false);
}

void addToRcl(std::vector<TImageQualityCheck>& checks, common::container::RclHolder& holder, int page) {
    std::vector<TImageQualityCheck*> pointers;
    pointers.reserve(checks.size());
    for (TImageQualityCheck& check : checks) {
        pointers.push_back(&check);
    }
    // The pointers refer to elements of the caller's vector, which is enough because the merge
    // copies the checks before it returns.
    addToRcl(pointers, holder, page);
}

void addHandwrittenCheckResultToIQ(common::container::RclHolder& input, char* text,
                                   common::container::RclHolder& target, unsigned page) {
    TResultContainerList* answer = nullptr;
    char* answerText = nullptr;
    const int code = moduleprocessgl::process(ePC_ImageQuality_HandwritingCheck, static_cast<void*>(&input),
                                              text, reinterpret_cast<void**>(&answer), &answerText);
    if (code != ePCR_Done || answer == nullptr) {
        return;
    }
    common::container::RclHolder answered;
    answered.addNoCopy(answer);
    // These pointers lead into the module's answer. The merge below copies the checks, so the
    // target keeps none of the module's memory.
    std::vector<TImageQualityCheck*> checks = fillRclWithQAResult(answered.getRcList(kQualityType));
    addToRcl(checks, target, static_cast<int>(page));
}

}  // namespace rclhelp::qa

// The input image quality results (result type 30) of a scan: finding single checks, folding
// check results into one verdict, the glare, focus and moire answers, and merging further checks
// (among them the handwriting check a module may offer) into the results a holder keeps.
#pragma once

#include <vector>

#include "common/container/records_checks.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

// False when any check of the type has result 0; true otherwise, also for a null list. The flag
// changes nothing.
bool validateQACheck(TImageQualityCheckList* list, eImageQualityCheckType type, bool flag);

namespace rclhelp::qa {

// In the first type-30 record of the list, the first check of the type; null when any step is
// missing.
TImageQualityCheck* getContainerContent(TResultContainerList* list, eImageQualityCheckType type);
// The first check of the type, or null (also for a null list or a null List).
TImageQualityCheck* getImageQualityCheck(TImageQualityCheckList* list, eImageQualityCheckType type);

// The overall result over every type-30 record of the holder (glare left out): 0 when one fails,
// else 1 when one passes, else 2; -1 when the holder has no such record.
int getQACheck(common::container::RclHolder& holder);
// The overall result of the list; glare checks count only with `allTypes`. 2 for a null list,
// a null List or Count 0.
eCheckResult getQACheck(TImageQualityCheckList* list, bool allTypes);
// The result of the first check of the type in the holder's first type-30 record; 2 when there
// is none.
eCheckResult getQACheck(common::container::RclHolder& holder, eImageQualityCheckType type);
// The result of the first check of the type; 2 when there is none or the list is null.
eCheckResult getQACheck(TImageQualityCheckList* list, eImageQualityCheckType type);

// Only the holder's first type-30 record is looked at; the flag changes nothing.
bool hasNoGlares(common::container::RclHolder& holder, bool flag);
bool hasNoMoire(common::container::RclHolder& holder, bool flag);
// With `allPages`, true only when no type-30 record holds a failed focus check; without it,
// true as soon as one record (in holder order) has no failed focus check. Records without a
// payload are skipped; with none left the answer is true.
bool isInFocus(common::container::RclHolder& holder, bool allPages);

// The checks of every record's list, record by record, in order. Null payloads and null
// entries add nothing. The pointers belong to the records' owners.
std::vector<TImageQualityCheck*> fillRclWithQAResult(std::vector<TResultContainer*> const& containers);
std::vector<TImageQualityCheck*> getQACheckList(common::container::RclHolder& holder);
std::vector<TImageQualityCheck*> getQACheckList(common::container::RclHolder& holder, unsigned page);

// Merges copies of the checks into the holder's first type-30 record, which then also holds
// copies of the checks of every other type-30 record; without such a record (or when it has no
// payload) a new owned record on `page` holds them. The merged list's result is then recomputed
// (glare left out). An empty vector changes nothing. The caller keeps its checks.
void addToRcl(std::vector<TImageQualityCheck*>& checks, common::container::RclHolder& holder, int page);
void addToRcl(std::vector<TImageQualityCheck>& checks, common::container::RclHolder& holder, int page);

// Asks the module bus for the handwriting check of `input` (command 109, `text` passed along)
// and merges the quality checks of the answer into `target` on `page`. Without a module that
// handles the command nothing is added. What the module hands back stays the module's.
void addHandwrittenCheckResultToIQ(common::container::RclHolder& input, char* text,
                                   common::container::RclHolder& target, unsigned page);

}  // namespace rclhelp::qa

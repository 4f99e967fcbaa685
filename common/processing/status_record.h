// The three-valued check result, the one rule by which several results combine into one, and the
// comparison of the status records (TStatus and its optical and chip details) that the overall
// status computation fills.
#pragma once

#include <cstdint>
#include <vector>

#include "common/container/records_device.h"
#include "common/container/vendor_enums.h"

// Equal when every field is equal.
bool operator==(TDetailsOptical const& left, TDetailsOptical const& right);
bool operator!=(TDetailsOptical const& left, TDetailsOptical const& right);
bool operator==(TDetailsRFID const& left, TDetailsRFID const& right);
bool operator!=(TDetailsRFID const& left, TDetailsRFID const& right);
bool operator==(TStatus const& left, TStatus const& right);
bool operator!=(TStatus const& left, TStatus const& right);

namespace status {

// A failure anywhere gives 0, else a pass anywhere gives 1, else 2 (also for an empty vector).
eCheckResult obtainResultingStatus(std::vector<eCheckResult> const& results);

}  // namespace status

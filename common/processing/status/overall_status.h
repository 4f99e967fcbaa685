// The overall verdict on a processed document: the optical details, the chip details from the
// session the chip-reading library left, the portrait comparison, the stop-list lookups, and the
// final rules that fail or hold back the document's overall result (a failed portrait comparison, a
// stop-list hit the request respects, a chip read without a passive-authentication verdict,
// undecided authenticity checks). The record can be stored as a status result (type 33).
#pragma once

#include "common/container/records_device.h"
#include "common/container/vendor_enums.h"
#include "common/processing/status_record.h"

namespace common::container {
class RclHolder;
}
class ProcessParamsHolder;

namespace status {

// Fills `status` from the result list. Each of the optical, chip and portrait/stop-list steps is
// guarded: an exception is logged (level 0, "EXCEPTION in <step>: <what>") and leaves that step's
// fields as they were; the computation goes on. Never throws.
void generateStatus(common::container::RclHolder const& results, ProcessParamsHolder const& params,
                    TStatus& status);
// The same, stored in `out` as its only status result: type 33, page 0, an 84-byte copy.
void generateStatus(common::container::RclHolder const& results, ProcessParamsHolder const& params,
                    common::container::RclHolder& out);

// The stop-list lookups (types 28, 40 and 41): a record with matches fails, one without passes.
eCheckResult obtainStatusStopList(common::container::RclHolder const& holder);

// Applies the final rules to `status.overallStatus`.
void updateStatusOverall(common::container::RclHolder const& holder, ProcessParamsHolder const& params,
                         TStatus& status);

// The chip details of a result list; its only state is the details it fills.
class RfidStatusGenerator {
public:
    // All seven fields 2.
    RfidStatusGenerator();

    // From the session record when there is one; without one the overall result is 0 when a chip
    // reading was expected, else 2.
    TDetailsRFID const& generateStatus(common::container::RclHolder const& holder);

    // A chip reading was asked for (type 48) and the chosen document has a chip.
    static bool isRfidReadingExpected(common::container::RclHolder const& holder);

private:
    TDetailsRFID details_;
};

}  // namespace status

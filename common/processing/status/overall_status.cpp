// The chip details, stop-list lookups and final rules of the overall verdict. A chip that should
// have been read (the request asked for it and the document has one) but left no session fails.
#include "common/processing/status/overall_status.h"

#include <exception>
#include <string>

#include "common/container/rcl_holder.h"
#include "common/log/provider.h"
#include "common/container/records_candidates.h"
#include "common/container/records_checks.h"
#include "common/processing/process_modes.h"
#include "common/processing/process_params.h"
#include "common/processing/rfid_final_status.h"
#include "common/processing/status/optical_status.h"
#include "rclhelp/chip/rfid_data.h"
#include "rclhelp/payload_access.h"

namespace status {

namespace {

using common::container::RclHolder;

// The sense is that of a stop list: finding nothing is the pass. recordsCount 0 gives checkPassed,
// any other count gives checkFailed, and a record without payload stays undecided.
eCheckResult databaseCheck(TResultContainer const& container) {
    auto const* check = static_cast<TDatabaseCheck const*>(container.buffer);
    if (check == nullptr) {
        return checkNotDone;
    }
    return check->recordsCount == 0 ? checkPassed : checkFailed;
}

// One guarded step of the computation: what it throws is logged at level 0 and goes no further.
struct StepMessages {
    char const* withText;  // for a std::exception or a thrown text
    char const* plain;     // for anything else
};

// The {} takes the text of the error. The second message of each pair has no placeholder, since
// nothing printable is known about what was thrown.
StepMessages const kOpticalStep{"EXCEPTION in OpticalStatusGenerator: {}",
                                "EXCEPTION in OpticalStatusGenerator."};
StepMessages const kChipStep{"EXCEPTION in RfidStatusGenerator: {}", "EXCEPTION in RfidStatusGenerator."};
StepMessages const kPortraitStep{"EXCEPTION in portrait/stoplist: {}", "EXCEPTION in portrait/stoplist."};

// Whatever the step assigned before it threw remains in place, so a step should write its results
// in an order that makes sense when cut short. Only std::exception and std::string deliver their
// text; a thrown character pointer, for example, ends in the last handler.
template <class Step>
void guarded(common::log::provider& log, StepMessages const& messages, Step step) {
    try {
        step();
    } catch (std::exception const& error) {
        log.print(common::log::level::FatalError, messages.withText, error.what());
    } catch (std::string const& error) {
        log.print(common::log::level::FatalError, messages.withText, error);
    } catch (...) {
        log.print(common::log::level::FatalError, messages.plain);
    }
}

}  // namespace

void generateStatus(RclHolder const& results, ProcessParamsHolder const& params, TStatus& status) {
    common::log::provider log("status::generateStatus", common::log::level::Info);
    // Each field is set to undecided before the first step, because a step that throws leaves its
    // fields as they are. Without this, values from a previous use of the caller's record could
    // pass for fresh results.
    status.overallStatus = checkNotDone;
    status.detailsOptical = {checkNotDone, checkNotDone, checkNotDone, checkNotDone,
                             checkNotDone, checkNotDone, checkNotDone, 0,
                             checkNotDone};
    status.optical = checkNotDone;
    status.detailsRFID = {checkNotDone, checkNotDone, checkNotDone, checkNotDone,
                          checkNotDone, checkNotDone, checkNotDone};
    status.rfid = checkNotDone;
    status.portrait = checkNotDone;
    status.stopList = checkNotDone;

    guarded(log, kOpticalStep, [&] {
        OpticalStatusGenerator generator;
        // The details are copied out of the generator, which dies with the step. If a check
        // throws, this assignment does not take place, so the caller sees all optical details
        // undecided and not the partly filled ones.
        status.detailsOptical = generator.generateStatus(results, params);
        status.optical = status.detailsOptical.overallStatus;
    });
    guarded(log, kChipStep, [&] {
        RfidStatusGenerator generator;
        status.detailsRFID = generator.generateStatus(results);
        status.rfid = status.detailsRFID.overallStatus;
    });
    guarded(log, kPortraitStep, [&] {
        // Both results share one step: if the portrait comparison throws, the stop list is not
        // looked up and stays checkNotDone. If the stop list throws, the portrait result is kept.
        status.portrait = checkContainers(results, ZAVO_ResultType_Portrait_Comparison, checkAuthenticity);
        status.stopList = obtainStatusStopList(results);
    });
    // Only the optical and chip sides go into this first verdict. updateStatusOverall then
    // corrects it with the portrait, the stop list and the rules on undecided checks, so it has to
    // run after this assignment.
    status.overallStatus = obtainResultingStatus(
        {static_cast<eCheckResult>(status.optical), static_cast<eCheckResult>(status.rfid)});
    updateStatusOverall(results, params, status);
}

void generateStatus(RclHolder const& results, ProcessParamsHolder const& params, RclHolder& out) {
    TStatus status{};
    generateStatus(results, params, status);
    // The old status is removed only after the computation. When results and out are the same
    // list, obtainStatusVds may still need the seal result from that earlier record.
    out.remove(static_cast<int>(ZAVO_ResultType_Status));
    TResultContainer record{};
    record.result_type = ZAVO_ResultType_Status;
    record.light = 0;
    record.buf_length = sizeof(TStatus);
    // The buffer points at a local variable that ends with this function, so the list must receive
    // its own copy, and buf_length has to match the size of TStatus.
    record.buffer = &status;
    record.list_idx = 0;
    record.page_idx = 0;
    out.addCopy(record);
}

eCheckResult obtainStatusStopList(RclHolder const& holder) {
    return obtainResultingStatus(
        {checkContainers(holder, ZAVO_ResultType_DatabaseCheck, databaseCheck),
         checkContainers(holder, ZAVO_ResultType_FaceDatabaseCheck, databaseCheck),
         checkContainers(holder, ZAVO_ResultType_FingerprintDatabaseCheck, databaseCheck)});
}

// Expects the other fields of the status to be filled already and only adjusts overallStatus. The
// rules can turn it into a failure or lower it to undecided, but none raises it to a pass.
void updateStatusOverall(RclHolder const& holder, ProcessParamsHolder const& params, TStatus& status) {
    bool const stopListHit = params.options.getOption(processparams::eProcessMode::respectStopList) &&
                             status.stopList == checkFailed;
    // A failed portrait comparison always fails the whole, while a stop-list hit does so only when
    // the request respects the stop list. Otherwise the hit remains visible in status.stopList
    // alone.
    if (stopListHit || status.portrait == checkFailed) {
        status.overallStatus = checkFailed;
    } else if (status.overallStatus != checkFailed) {
        TDetailsRFID const& chip = status.detailsRFID;
        eCheckResult const procedures =
            obtainResultingStatus({static_cast<eCheckResult>(chip.AA), static_cast<eCheckResult>(chip.BAC),
                                   static_cast<eCheckResult>(chip.CA), static_cast<eCheckResult>(chip.TA),
                                   static_cast<eCheckResult>(chip.PA), static_cast<eCheckResult>(chip.PACE)});
        // If the chip procedures together gave a verdict but PA itself is undecided, the whole
        // becomes undecided. This also takes back a pass from the optical side, while an existing
        // failure never gets here.
        if (procedures != checkNotDone && chip.PA == checkNotDone) {
            status.overallStatus = checkNotDone;
        }
    }
    // Authenticity records that led to no decision withdraw a pass. An undecided liveness check
    // can cause this, as checkAuthenticity then returns 2. Failures are not touched, and without
    // such records an undecided security result does no harm.
    if (holder.hasRc(ZAVO_ResultType_Authenticity) && status.overallStatus == checkPassed &&
        status.detailsOptical.security == checkNotDone) {
        status.overallStatus = checkNotDone;
    }
}

RfidStatusGenerator::RfidStatusGenerator()
    : details_{checkNotDone, checkNotDone, checkNotDone, checkNotDone,
               checkNotDone, checkNotDone, checkNotDone} {}

TDetailsRFID const& RfidStatusGenerator::generateStatus(RclHolder const& holder) {
    TRFID_Session const* const session = rclhelp::rfid::obtainSessionRFID(holder);
    // With no session the single procedures keep their initial 2 and only the overall result is
    // set: a failure if reading was expected, otherwise undecided.
    if (session == nullptr) {
        details_.overallStatus = isRfidReadingExpected(holder) ? checkFailed : checkNotDone;
        return details_;
    }
    rfid::finalstatus::checkStatus(session, details_);
    // Reduces whatever checkStatus left here to the three known results, since the caller combines
    // this value with the optical one. Anything but 0 or 1 becomes 2.
    if (details_.overallStatus != checkFailed && details_.overallStatus != checkPassed) {
        details_.overallStatus = checkNotDone;
    }
    return details_;
}

// The presence of the internal session record stands for the request to read the chip. The
// recognised document must also be marked as having one; without a candidate nothing is expected,
// so the missing session is no failure.
bool RfidStatusGenerator::isRfidReadingExpected(RclHolder const& holder) {
    if (!holder.hasRc(ZAVO_ResultType_Internal_RFID_Session)) {
        return false;
    }
    TOneCandidate const* const candidate = rclhelp::getDocInfoRecogn(holder);
    return candidate != nullptr && candidate->RFID_Presence != 0;
}

}  // namespace status

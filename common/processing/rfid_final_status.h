// The chip's final status: one check result each for passive, active, chip and terminal
// authentication, BAC and PACE, and the chip's overall result, all read from the session record
// the RFID library leaves after reading a chip. The notification rule also judges the signatures
// of visible digital seals.
#pragma once

#include <array>
#include <vector>

#include "common/container/records_device.h"
#include "common/container/records_rfid.h"
#include "common/processing/status_record.h"

namespace rfid::finalstatus {

// Parsing notifications that make passive authentication fail.
inline constexpr std::array<unsigned int, 53> paSensitiveCodes = {
    0x90000002, 0x90000003, 0x90000004, 0x90000005, 0x90000006, 0x90000008, 0x9000000F, 0x90000010,
    0x90000017, 0x90000250, 0x90000251, 0x90000204, 0x90000207, 0x90000252, 0x90000020, 0x90000021,
    0x90000022, 0x90000023, 0x90000024, 0x90000025, 0x90000026, 0x90000246, 0x90000102, 0x90000103,
    0x90000105, 0x90000106, 0x90000107, 0x90000109, 0x9000010A, 0x9000010B, 0x9000010C, 0x9000010D,
    0x9000010E, 0x9000010F, 0x90000110, 0x90000111, 0x90000112, 0x90000115, 0x90000116, 0x90000117,
    0x90000118, 0x90000119, 0x9000011B, 0x9000011C, 0x9000011D, 0x900001B2, 0x900001C0, 0x92000115,
    0x92000116, 0x92000117, 0x92000118, 0x92000119, 0x22019};

// Notification rule: the result turned into 0 by the first failing code of the list, else
// `current` unchanged. Codes 0x80000000..0x8FFFFFFF always fail; 0x22001..0x22019 and codes from
// 0x90000000 fail when `codes` holds them; every other code is acceptable. A `current` of 0 or an
// empty list returns `current`.
eCheckResult collect(eCheckResult current, TRFID_Items_List const* list,
                     std::vector<unsigned int> const& codes);

// Fills all seven fields; asks a reprocessing module (if one is registered) whether to judge
// AA and CA again.
void checkStatus(TRFID_Session const* session, TDetailsRFID& details);
// The status word of one access-control record: 1 passed, not done 2, else 0; no record 2.
eCheckResult checkStatus(TRFID_AccessControlInfo const* info);

eCheckResult checkStatusPA(TRFID_Session const* session, std::vector<unsigned int> const& codes);
eCheckResult checkStatusPA(TRF_VDS const* seal, std::vector<unsigned int> const& codes);
eCheckResult checkStatusPA(TRF_VDS_NC const* seal, std::vector<unsigned int> const& codes);

// Chip, terminal or active authentication (procedure 3, 4 or 5).
eCheckResult checkStatusAuthentification(TRFID_Session const* session,
                                         eRFID_AccessControl_ProcedureType procedure);
eCheckResult checkStatusBAC(TRFID_Session const* session);
eCheckResult checkStatusPACE(TRFID_Session const* session);
// 0 when a file of the active application raised an MRZ parsing notification, else 2.
eCheckResult checkMrzParsingStatus(TRFID_Session const* session);

// 1 (acceptable) or 0.
int checkRootFiles(TRFID_Session const* session);
int checkAppFiles(TRFID_Session const* session);
int checkSessionStatus(TRFID_Session const* session);

// Adjusts AA and CA by the reprocessing data a module hands out (command 12120).
void updateStatusWithReprocData(TRFID_Session const* session, TDetailsRFID& details);

// The two process-wide PA-sensitive lists. Both start as the 53 codes of paSensitiveCodes, and
// they may change while a chip is judged on another thread, so the getters hand out copies taken
// under their lock.
std::vector<unsigned int> getPaSensitiveCodes();
std::vector<unsigned int> getDefaultPaSensitiveCodes();
std::vector<unsigned int> getMrzParsingCodes();
// true: both lists become the 53 codes; false: the current list becomes the default list.
void resetPaSensitiveCodes(bool toTable);
// The default list without `codes` (sorted ascending, each code once); the default list itself
// when `codes` is empty.
void disablePaSensitiveCodes(std::vector<unsigned int> const& codes);

}  // namespace rfid::finalstatus

namespace rfid::utils {

// The application the session recorded as active (by index, else by its flag), or null.
TRFID_Application const* getActiveApp(TRFID_Session const* session);

}  // namespace rfid::utils

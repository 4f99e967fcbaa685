// Judging a chip session: the notification rule, passive authentication of the chip and of
// visible digital seals, the access-control procedures, the file and session checks, the
// reprocessing adjustment asked of a module, and the process-wide PA-sensitive code lists.
#include "common/processing/rfid_final_status.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/modularity/module_gateway.h"
#include "common/modularity/set_difference.h"

namespace rfid::finalstatus {

namespace {

using common::container::rfid::entries;
using common::container::rfid::items;

// Status words of the chip records.
constexpr uint32_t statusSuccess = 1;
// Two words count as not done. fromStatusWord treats them alike, but several checks below accept
// just one of them, so they are not interchangeable.
constexpr uint32_t statusNotDone = 0x80010002;
constexpr uint32_t statusNotDoneAccepted = 0x83000000;
// Accepted as a file's ReadingStatus by checkStatusPA and checkRootFiles, but not by
// checkAppFiles. As a procedure's status word it maps to failed.
constexpr uint32_t statusReadAccepted = 0x83080000;
constexpr uint32_t sessionFailed = 0x80020006;

// All of these lie inside 0x22001..0x22019, the one range below 0x80000000 where collect consults
// its list. A code in the gaps, such as 0x2200B, is therefore ignored by the MRZ check.
constexpr std::array<unsigned int, 15> mrzParsingCodes = {0x22008, 0x22009, 0x2200A, 0x2200D, 0x2200E,
                                                          0x2200F, 0x22010, 0x22011, 0x22012, 0x22013,
                                                          0x22014, 0x22015, 0x22016, 0x22017, 0x22018};

const std::vector<unsigned int> authenticationCodes = {0x91000005, 0x91000006, 0x91000004, 0x9100000D,
                                                       0x9100000E, 0x9100000C, 0x83080000, 0x80006A82,
                                                       0x80006282, 0x80006B00, 0x91000007};

bool isOneOf(uint32_t value, std::initializer_list<uint32_t> accepted) {
    return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// Any word that is neither success nor one of the two not-done words is a failure, and that
// includes 0.
eCheckResult fromStatusWord(uint32_t status) {
    if (status == statusSuccess) {
        return checkPassed;
    }
    return isOneOf(status, {statusNotDone, statusNotDoneAccepted}) ? checkNotDone : checkFailed;
}

// The first record of the wanted type wins. A null result means the procedure left no record,
// which callers read as not done rather than failed.
TRFID_AccessControlInfo const* findAccessControl(TRFID_Session const* session,
                                                 eRFID_AccessControl_ProcedureType procedure) {
    if (session == nullptr) {
        return nullptr;
    }
    for (TRFID_AccessControlInfo const* info : entries(session->AccessControls)) {
        if (info != nullptr && info->Type == procedure) {
            return info;
        }
    }
    return nullptr;
}

TRFID_DataFile const* findFile(TRFID_List<TRFID_DataFile> const* files, uint32_t type) {
    for (TRFID_DataFile const* file : entries(files)) {
        if (file != nullptr && file->Type == type) {
            return file;
        }
    }
    return nullptr;
}

// The data group that carries an authentication procedure's data in an application.
uint32_t procedureDataGroup(eRFID_Application_Type application, eRFID_AccessControl_ProcedureType procedure) {
    struct Row {
        uint32_t application;
        uint32_t ca, ta, aa;
    };
    // The file type to look for, per application type: for active authentication, application 1
    // gives 15 and application 4 gives 163. An application type without a row gives 0.
    static constexpr Row rows[] = {{1, 14, 22, 15}, {4, 164, 167, 163}};
    for (const Row& row : rows) {
        if (row.application != application) {
            continue;
        }
        switch (procedure) {
            case accessControlCA:
                return row.ca;
            case accessControlTA:
                return row.ta;
            case accessControlAA:
                return row.aa;
            default:
                return 0;
        }
    }
    return 0;
}

// The JSON text a reprocessing module answers `command` with, read as a tree; a null value when
// no module answers or `requireDone` and the module did not answer 0. The module keeps the text.
Json::Value askModule(int command, bool requireDone) {
    // Starts as null so that the test below can tell that no module supplied an answer.
    char* text = nullptr;
    const int result = moduleprocessgl::process(command, nullptr, nullptr, nullptr, &text);
    if (text == nullptr || (requireDone && result != ePCR_Done)) {
        return Json::Value();
    }
    return common::container::jsoncpp::convert(static_cast<char const*>(text));
}

bool nonEmptyText(Json::Value const& object, char const* key) {
    if (!object.isObject()) {
        return false;
    }
    // The object test above must come first, since jsoncpp rejects a key lookup on a string or
    // number. On a const value a missing key reads as null instead of being added, so absent,
    // non-string and empty members all give false.
    Json::Value const& member = object[key];
    return member.isString() && !member.asString().empty();
}

// Both PA-sensitive lists; a chip may be judged on one thread while another changes them.
struct PaCodeLists {
    std::mutex mutex;  // guards current and defaults
    std::vector<unsigned int> current{paSensitiveCodes.begin(), paSensitiveCodes.end()};
    std::vector<unsigned int> defaults{paSensitiveCodes.begin(), paSensitiveCodes.end()};
};

PaCodeLists& paCodeLists() {
    // Built on first use, which the language makes thread-safe, so the lists and their mutex exist
    // before any caller can lock them.
    static PaCodeLists lists;
    return lists;
}

}  // namespace

// Can lower a result to failed but never raise it, so calls can be chained over many lists.
// Example: `current` passed, `codes` holding 0x22019, and a list of 1, 5, 0x22019: the first two
// are skipped and the third returns failed.
eCheckResult collect(eCheckResult current, TRFID_Items_List const* list,
                     std::vector<unsigned int> const& codes) {
    if (current == checkFailed) {
        return current;
    }
    for (const TRFID_Item& item : items(list)) {
        const uint32_t code = item.Code;
        if (code == 1) {
            continue;
        }
        const bool parsingRange = code >= 0x22001 && code <= 0x22019;
        // The signed cast tests the top bit: codes below 0x80000000 are skipped unless they fall
        // in the parsing range. So 0x2201A is skipped, while 0x22019 and 0x90000002 go on to the
        // tests below.
        if (static_cast<int32_t>(code) >= 0 && !parsingRange) {
            continue;
        }
        // Comes before the list lookup, so removing codes from a list cannot silence this range.
        // Even 0x83000000, accepted as a status word elsewhere, fails when it arrives as a
        // notification.
        if (code >= 0x80000000 && code <= 0x8FFFFFFF) {
            return checkFailed;
        }
        if (std::find(codes.begin(), codes.end(), code) != codes.end()) {
            return checkFailed;
        }
    }
    return current;
}

eCheckResult checkStatus(TRFID_AccessControlInfo const* info) {
    return info == nullptr ? checkNotDone : fromStatusWord(info->Status);
}

// Judges the security objects first, then the files of the active application. The result starts
// as not done, and a successful signer is the one thing that can raise it to passed; the files can
// only confirm or fail it.
eCheckResult checkStatusPA(TRFID_Session const* session, std::vector<unsigned int> const& codes) {
    if (session == nullptr || session->Applications == nullptr) {
        return checkNotDone;
    }
    eCheckResult s = checkNotDone;
    TRFID_List<TRFID_SecurityObject> const* objects = session->SecurityObjects;
    // A list that is present but empty fails when the session has a nonzero Header. A null list
    // does not fail here: the result stays not done and the files are still checked.
    if (objects != nullptr && entries(objects).empty() && session->Header != 0) {
        return checkFailed;
    }
    for (TRFID_SecurityObject const* object : entries(objects)) {
        if (object == nullptr || object->SignerInfos == nullptr) {
            s = checkFailed;
            continue;
        }
        for (TRFID_SignerInfo const* signer : entries(object->SignerInfos)) {
            if (signer == nullptr) {
                continue;
            }
            // A failure found in an earlier security object or signer stays a failure.
            if (signer->Status == statusSuccess && s != checkFailed) {
                s = checkPassed;
            }
            s = collect(s, signer->Notifications, codes);
            for (TRFID_Certificate const* certificate : entries(signer->Certificates)) {
                if (certificate == nullptr) {
                    continue;
                }
                if (!isOneOf(certificate->Status, {statusSuccess, statusNotDoneAccepted})) {
                    s = checkFailed;
                    // Ends this signer's certificates only. The remaining signers and objects are
                    // still visited, but they cannot lift the failure.
                    break;
                }
                s = collect(s, certificate->Notifications, codes);
            }
            s = collect(s, object->Notifications, codes);
        }
    }

    TRFID_Application const* application = rfid::utils::getActiveApp(session);
    // With no active application there are no files to judge, so the verdict on the signatures
    // stands alone.
    if (application == nullptr) {
        return s;
    }
    for (TRFID_DataFile const* file : entries(application->Files)) {
        // These file types have no say in passive authentication, whatever their status words or
        // notifications.
        if (file == nullptr || file->Type > 299 || file->Type == 21 || file->Type == 165) {
            continue;
        }
        if (!isOneOf(file->PA_Status, {statusSuccess, statusNotDone, statusNotDoneAccepted})) {
            return checkFailed;
        }
        // The accepted words differ from those for PA_Status above: 0x83080000 is fine here and
        // fails there, while 0x83000000 is the reverse.
        if (!isOneOf(file->ReadingStatus, {statusSuccess, statusNotDone, statusReadAccepted})) {
            return checkFailed;
        }
        s = collect(s, file->Notifications, codes);
        s = collect(s, file->ParsingNotifications, codes);
    }
    return s;
}

namespace {

// One template serves both seal types because they share the member names used here. Unlike a
// chip, a seal that exists is never reported as not done: any signature status other than 1 is a
// failure.
template <class Seal>
eCheckResult sealStatus(Seal const* seal, std::vector<unsigned int> const& codes) {
    if (seal == nullptr) {
        return checkNotDone;
    }
    eCheckResult s = seal->SignatureStatus == statusSuccess ? checkPassed : checkFailed;
    s = collect(s, seal->Notifications, codes);
    for (TRFID_Certificate const* certificate : entries(seal->Certificates)) {
        if (certificate == nullptr) {
            continue;
        }
        if (!isOneOf(certificate->Status, {statusSuccess, statusNotDoneAccepted})) {
            return checkFailed;
        }
        s = collect(s, certificate->Notifications, codes);
    }
    return s;
}

}  // namespace

eCheckResult checkStatusPA(TRF_VDS const* seal, std::vector<unsigned int> const& codes) {
    return sealStatus(seal, codes);
}

eCheckResult checkStatusPA(TRF_VDS_NC const* seal, std::vector<unsigned int> const& codes) {
    return sealStatus(seal, codes);
}

// The access-control record decides if it yields passed or failed; otherwise the procedure's data
// file is consulted. Example for chip authentication in application type 1: with status
// 0x80010002, file 14 present gives failed and absent gives not done. With 0x83000000 the
// notifications of file 14 decide.
eCheckResult checkStatusAuthentification(TRFID_Session const* session,
                                         eRFID_AccessControl_ProcedureType procedure) {
    if (session == nullptr) {
        return checkNotDone;
    }
    TRFID_AccessControlInfo const* info = findAccessControl(session, procedure);
    if (info != nullptr) {
        const eCheckResult r =
            collect(fromStatusWord(info->Status), info->Notifications, authenticationCodes);
        if (r != checkNotDone) {
            return r;
        }
    }
    if (entries(session->Applications).empty()) {
        return checkNotDone;
    }
    TRFID_Application const* application = rfid::utils::getActiveApp(session);
    if (application == nullptr) {
        return checkNotDone;
    }
    const uint32_t group = procedureDataGroup(application->Type, procedure);
    // Root files take precedence; the application's own files are searched only when no root file
    // has the type.
    TRFID_DataFile const* file = findFile(session->RootFiles, group);
    if (file == nullptr) {
        file = findFile(application->Files, group);
    }
    if (file == nullptr) {
        return checkNotDone;
    }
    // The procedure's data is there, so a procedure that was not run is a failure.
    if (info != nullptr && !isOneOf(info->Status, {statusSuccess, statusNotDoneAccepted})) {
        return checkFailed;
    }
    // Starting from not done means the file's notifications can bring failure but cannot turn an
    // unexecuted procedure into a passed one.
    const eCheckResult r = collect(checkNotDone, file->Notifications, authenticationCodes);
    return collect(r, file->ParsingNotifications, authenticationCodes);
}

// Only the status word counts for BAC and PACE; notifications on their records are not read,
// unlike in checkStatusAuthentification.
eCheckResult checkStatusBAC(TRFID_Session const* session) {
    return checkStatus(findAccessControl(session, accessControlBAC));
}

eCheckResult checkStatusPACE(TRFID_Session const* session) {
    return checkStatus(findAccessControl(session, accessControlPACE));
}

eCheckResult checkMrzParsingStatus(TRFID_Session const* session) {
    TRFID_Application const* application = rfid::utils::getActiveApp(session);
    if (application == nullptr) {
        return checkNotDone;
    }
    const std::vector<unsigned int> codes = getMrzParsingCodes();
    for (TRFID_DataFile const* file : entries(application->Files)) {
        // The general rule of collect applies too, so a parsing notification in
        // 0x80000000..0x8FFFFFFF fails this check although the MRZ list does not hold it.
        if (file != nullptr && collect(checkNotDone, file->ParsingNotifications, codes) == checkFailed) {
            return checkFailed;
        }
    }
    return checkNotDone;
}

int checkRootFiles(TRFID_Session const* session) {
    if (session == nullptr) {
        return 1;
    }
    for (TRFID_DataFile const* file : entries(session->RootFiles)) {
        // Here 0x80010002 is acceptable and 0x83000000 is not, the opposite of checkAppFiles.
        if (file != nullptr &&
            !isOneOf(file->ReadingStatus, {statusSuccess, statusNotDone, statusReadAccepted})) {
            return 0;
        }
    }
    return 1;
}

int checkAppFiles(TRFID_Session const* session) {
    if (session == nullptr) {
        return 1;
    }
    for (TRFID_Application const* application : entries(session->Applications)) {
        // Covers every application of type 1 or 4, the two types procedureDataGroup knows, and not
        // just the active one.
        if (application == nullptr || (application->Type != 1 && application->Type != 4)) {
            continue;
        }
        for (TRFID_DataFile const* file : entries(application->Files)) {
            if (file == nullptr || isOneOf(file->Type, {3, 4, 157, 158, 159}) || file->Type > 599) {
                continue;
            }
            // Stricter than the root files about unread data: a file of type 2 with 0x80010002
            // makes the whole check 0.
            if (!isOneOf(file->ReadingStatus, {statusSuccess, statusNotDoneAccepted})) {
                return 0;
            }
        }
    }
    return 1;
}

int checkSessionStatus(TRFID_Session const* session) {
    // One exact word counts as a failed session; any other status, or no session at all, gives 1.
    return session != nullptr && session->Status == sessionFailed ? 0 : 1;
}

// Can set CA and AA to failed or not done, or leave them as they were, but never to passed. It
// must therefore run after both have been judged.
void updateStatusWithReprocData(TRFID_Session const* session, TDetailsRFID& details) {
    TRFID_Application const* application = rfid::utils::getActiveApp(session);
    if (application == nullptr) {
        return;
    }
    // Done means the procedure was run, not that it succeeded: a failure word counts as done, a
    // missing record does not.
    const auto done = [session](eRFID_AccessControl_ProcedureType procedure) {
        TRFID_AccessControlInfo const* info = findAccessControl(session, procedure);
        return info != nullptr && !isOneOf(info->Status, {statusNotDone, statusNotDoneAccepted});
    };
    const bool caDone = done(accessControlCA);
    const bool aaDone = done(accessControlAA);

    // If no module answers 0 with some text, this is a null value, and both the keys and the
    // challenge below count as absent.
    const Json::Value data = askModule(ePC_RFID_StatusUpdate, true);
    const bool caKeys = data.isObject() && nonEmptyText(data["CA_Keys"], "CA_PublicKey") &&
                        nonEmptyText(data["CA_Keys"], "CA_PrivateKey");
    const bool aaChallenge = nonEmptyText(data, "AA_Challenge");

    // A procedure that was not run stays not done only when there are no keys and ReprocessingWord
    // is 2. One that was run keeps its earlier result only when both keys and file 710 are
    // present; every other case fails.
    if (!caDone) {
        details.CA = !caKeys && session->ReprocessingWord == 2 ? checkNotDone : checkFailed;
    } else if (!(caKeys && findFile(application->Files, 710) != nullptr)) {
        details.CA = checkFailed;
    }
    // The chip's record and the module's challenge must agree. Both present keeps the earlier
    // result, neither gives not done, and one without the other fails.
    if (aaDone != aaChallenge) {
        details.AA = checkFailed;
    } else if (!aaDone) {
        details.AA = checkNotDone;
    }
}

void checkStatus(TRFID_Session const* session, TDetailsRFID& details) {
    // Clears whatever the caller's record held, so no field survives from a previously judged
    // chip.
    details = TDetailsRFID{};
    details.PA = checkStatusPA(session, getPaSensitiveCodes());
    details.CA = checkStatusAuthentification(session, accessControlCA);
    details.AA = checkStatusAuthentification(session, accessControlAA);
    details.TA = checkStatusAuthentification(session, accessControlTA);
    details.BAC = checkStatusBAC(session);
    details.PACE = checkStatusPACE(session);
    const eCheckResult mrz = checkMrzParsingStatus(session);

    const Json::Value reprocessing = askModule(ePC_RFID_FinalStatus, false);
    // The value must be a real JSON boolean: the string "true" or the number 1 does not start the
    // adjustment.
    if (reprocessing.isObject() && reprocessing["rfidReprocCheck"].isBool() &&
        reprocessing["rfidReprocCheck"].asBool()) {
        updateStatusWithReprocData(session, details);
    }

    const int rootFiles = checkRootFiles(session);
    const int appFiles = checkAppFiles(session);
    const int sessionStatus = checkSessionStatus(session);

    // The list copies its values, so it has to be built after the adjustment above. It mixes two
    // scales, check results (0, 1, 2) and flags (0, 1), which works because 0 means failure in
    // both.
    const std::initializer_list<int32_t> all = {details.PA,  details.CA,    details.AA, details.TA,
                                                details.BAC, sessionStatus, appFiles,   rootFiles,
                                                mrz,         details.PACE};
    if (std::find(all.begin(), all.end(), 0) != all.end()) {
        details.overallStatus = checkFailed;
        return;
    }
    // The file and session flags are left out because they are never 2 and would keep the test
    // below from ever holding.
    const std::initializer_list<int32_t> procedures = {details.PA, mrz,         details.CA,  details.AA,
                                                       details.TA, details.BAC, details.PACE};
    const bool allNotDone = std::all_of(procedures.begin(), procedures.end(),
                                        [](int32_t value) { return value == checkNotDone; });
    // Passive authentication carries the result: PA 2 with CA 1 gives not done, while PA 1 with
    // all the others at 2 gives passed.
    details.overallStatus = details.PA == checkNotDone || allNotDone ? checkNotDone : checkPassed;
}

std::vector<unsigned int> getPaSensitiveCodes() {
    PaCodeLists& lists = paCodeLists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    return lists.current;
}

std::vector<unsigned int> getDefaultPaSensitiveCodes() {
    PaCodeLists& lists = paCodeLists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    return lists.defaults;
}

std::vector<unsigned int> getMrzParsingCodes() {
    return {mrzParsingCodes.begin(), mrzParsingCodes.end()};
}

void resetPaSensitiveCodes(bool toTable) {
    PaCodeLists& lists = paCodeLists();
    std::lock_guard<std::mutex> lock(lists.mutex);
    if (toTable) {
        lists.current.assign(paSensitiveCodes.begin(), paSensitiveCodes.end());
        lists.defaults = lists.current;
    } else {
        // Undoes an earlier disablePaSensitiveCodes.
        lists.current = lists.defaults;
    }
}

void disablePaSensitiveCodes(std::vector<unsigned int> const& codes) {
    PaCodeLists& lists = paCodeLists();
    // One lock for both steps, so no reader sees the list between them.
    std::lock_guard<std::mutex> lock(lists.mutex);
    // Subtracts from the defaults, not from the current list, so calls do not add up: disabling
    // 0x90000002 and then 0x90000003 leaves 0x90000002 active again.
    lists.current = codes.empty() ? lists.defaults : common::substract(lists.defaults, codes);
}

}  // namespace rfid::finalstatus

namespace rfid::utils {

TRFID_Application const* getActiveApp(TRFID_Session const* session) {
    if (session == nullptr) {
        return nullptr;
    }
    const auto applications = common::container::rfid::entries(session->Applications);
    if (applications.empty()) {
        return nullptr;
    }
    const int32_t index = session->ActiveApplication;
    // Only -1 hands the choice to the Active flags. Any other index out of range gives null
    // without trying them: with two applications, index 2 returns null. The entry at a valid index
    // may itself be null, so callers must test the result either way.
    if (index != -1) {
        return index >= 0 && static_cast<size_t>(index) < applications.size() ? applications[index] : nullptr;
    }
    for (TRFID_Application const* application : applications) {
        if (application != nullptr && application->Active == 1) {
            return application;
        }
    }
    return nullptr;
}

}  // namespace rfid::utils

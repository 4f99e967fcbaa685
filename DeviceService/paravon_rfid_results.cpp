// The RFID adapter's results of a chip reading: result texts and records (and their files), the
// chip's images as files or base64, its data groups and session as base64, dropping the results,
// and the chip-check statuses the dispatcher shows.
#include <cstddef>
#include <string>
#include <vector>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_fileio.h"
#include "DeviceService/paravon_results_folder.h"
#include "DeviceService/paravon_rfid.h"
#include "DeviceService/paravon_rfid_commands.h"
#include "common/container/fields/field_types.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/strings/base64.h"
#include "imaging/image_helper.h"

using namespace paravon_rfid;

namespace {

// The data file of the binary-data result that holds the reading session.
constexpr uint32_t kSessionFile = 701;

#pragma pack(push, 4)
// The buffer the session export fills: first asked with no data for the length, then filled.
struct SessionExport {
    unsigned char* data;
    uint32_t length;
};
#pragma pack(pop)
// Entries are read straight out of the library's memory, so a change in packing or members would
// take Buf_Length and Buffer from the wrong bytes; this stops the build instead. A pointer at
// offset 264 in a 272-byte record leaves it eight bytes, which fits a 64-bit build.
static_assert(sizeof(TBinaryData) == 272 && offsetof(TBinaryData, Buf_Length) == 260 &&
              offsetof(TBinaryData, Buffer) == 264);

// Anything but 0 and 1 becomes Unknown, including the 2 that ResetStatuses stores for a check that
// has not run.
TriBool toTriBool(int status) {
    switch (status) {
        case 0:
            return TriBool_False;
        case 1:
            return TriBool_True;
        default:
            return TriBool_Unknown;
    }
}

}  // namespace

// Returns the library's text for one result type, or an empty string when the adapter is not
// ready, the library has no result, or the record carries no text. On the way it may also queue
// XML and JSON copies for the results folder, whatever format the caller asked for.
std::string ParavonRFID::CheckRFIDResultInternal(unsigned type, eOutputFormat format) {
    const LibraryCall call(*this);
    if (!initialized_ || _RFID_CheckResult == nullptr) {
        return {};
    }
    // One integer carries both outcomes: a positive answer is the address of a record, zero or
    // less means there is none. The other result queries here test it the same way before casting.
    const intptr_t answer = _RFID_CheckResult(type, static_cast<uint32_t>(format), nullptr);
    if (answer <= 0) {
        return {};
    }
    const auto* result = reinterpret_cast<const TResultContainer*>(answer);
    if (result->XML_buffer == nullptr || result->XML_length == 0) {
        return {};
    }
    // Copied with its explicit length before the library is queried again for the files, so the
    // returned text does not depend on the record afterwards.
    std::string text(result->XML_buffer, result->XML_length);
    const std::string folder = reader_->GetProperty<std::string>("saveResultsPath");
    // A missing folder or file writer only skips the copies; the caller still gets the text.
    if (!folder.empty() && paravon::IsUsableResultsFolder(folder) && fileIo_) {
        if (reader_->GetProperty<bool>("XMLResults")) {
            const intptr_t xml = _RFID_CheckResult(type, 5, nullptr);
            if (xml > 0) {
                fileIo_->WriteContainerAsync(folder, *reinterpret_cast<const TResultContainer*>(xml),
                                             static_cast<eZAVO_OutputFormat>(0x10000));
            }
        }
        if (reader_->GetProperty<bool>("JSONResults")) {
            const intptr_t json = _RFID_CheckResult(type, 8, nullptr);
            if (json > 0) {
                fileIo_->WriteContainerAsync(folder, *reinterpret_cast<const TResultContainer*>(json),
                                             static_cast<eZAVO_OutputFormat>(0x80000));
            }
        }
    }
    return text;
}

// The guard taken here ends on return, so a caller must take its own before calling and keep it
// while reading the record. The value of param itself travels in the pointer-sized third argument;
// it is not the address of anything here.
TResultContainer* ParavonRFID::CheckRFIDResult(long type, long output, long param) {
    // The record stays valid only while the caller holds a use of the library.
    const LibraryCall call(*this);
    if (!initialized_ || _RFID_CheckResult == nullptr) {
        return nullptr;
    }
    const intptr_t answer = _RFID_CheckResult(static_cast<uint32_t>(type), static_cast<uint32_t>(output),
                                              reinterpret_cast<void*>(static_cast<intptr_t>(param)));
    return answer <= 0 ? nullptr : reinterpret_cast<TResultContainer*>(answer);
}

uint32_t ParavonRFID::AppendRFIDData(const std::string& /*data*/, eRFID_DataFile_Type /*type*/) {
    return kNotInitialized;
}

// Looks through the chip's graphics, result 103, for the field type and encodes the first match.
// Every way of not finding it gives kNotInitialized and leaves base64 as it was, so the caller
// cannot tell an absent image from an absent library.
uint32_t ParavonRFID::GetRFIDGraphicsByFieldType(eGraphicFieldType type, imaging::eQI_ImageFormats format,
                                                 unsigned quality, std::string& base64) {
    const LibraryCall call(*this);
    if (_RFID_CheckResult == nullptr) {
        return kNotInitialized;
    }
    const intptr_t answer = _RFID_CheckResult(103, 0, nullptr);
    if (answer <= 0) {
        return kNotInitialized;
    }
    // Output 0 is read as a structure through buffer, whereas the text formats above are read from
    // XML_buffer.
    const auto* info =
        static_cast<const TDocGraphicsInfo*>(reinterpret_cast<const TResultContainer*>(answer)->buffer);
    if (info == nullptr || info->nFields == 0 || info->pArrayFields == nullptr) {
        return kNotInitialized;
    }
    for (uint32_t i = 0; i < info->nFields; ++i) {
        const TDocGraphicField& field = info->pArrayFields[i];
        if (field.FieldType == static_cast<int32_t>(type)) {
            CImageHelper helper;
            base64 = helper.ConvertImageToBase64(field.image, format, quality);
            return 1;
        }
    }
    return kNotInitialized;
}

// Shared lookup for the data groups (101) and the session (104). A non-null return promises at
// least one entry and a non-null array, so callers loop without further checks. It takes no
// LibraryCall itself: the caller must hold one from before the call until it has finished with the
// entries, which stay in the library's record.
const TDocBinaryInfo* ParavonRFID::BinaryEntries(uint32_t type) {
    if (_RFID_CheckResult == nullptr) {
        return nullptr;
    }
    const intptr_t answer = _RFID_CheckResult(type, 0, nullptr);
    if (answer <= 0) {
        return nullptr;
    }
    const auto* info =
        static_cast<const TDocBinaryInfo*>(reinterpret_cast<const TResultContainer*>(answer)->buffer);
    if (info == nullptr || info->nFields <= 0 || info->pArrayFields == nullptr) {
        return nullptr;
    }
    return info;
}

// Returns a pointer into the library's record, not a copy, so it must be used under a LibraryCall
// held by the caller, as SaveSessionToB64 does.
void* ParavonRFID::GetSession() {
    const LibraryCall call(*this);
    const TDocBinaryInfo* info = BinaryEntries(104);
    if (info == nullptr) {
        return nullptr;
    }
    void* session = nullptr;
    for (int32_t i = 0; i < info->nFields; ++i) {
        const TBinaryData& entry = info->pArrayFields[i];
        // The loop does not stop at a match, so with several session entries the last one that has
        // a buffer wins.
        if (static_cast<uint32_t>(entry.FieldType) == kSessionFile && entry.Buffer != nullptr) {
            session = entry.Buffer;
        }
    }
    return session;
}

// Exports the session in two steps, first for the length and then for the bytes. Returns 1 when
// base64 was filled, kNotInitialized when the reading has no session, and -1 when the library
// refuses the length request.
int ParavonRFID::SaveSessionToB64(std::string& base64) {
    const LibraryCall call(*this);
    void* session = GetSession();
    if (session == nullptr) {
        return static_cast<int>(kNotInitialized);
    }
    SessionExport buffer{nullptr, 0};
    if (_RFID_ExecuteCommand(kExportSession, &buffer, session) != 1) {
        return -1;
    }
    // The vector must have its final size before its address goes into the export buffer, as
    // resizing later could move the storage. A reported length of 1200 gives 1200 bytes here and
    // 1600 base64 characters below.
    std::vector<unsigned char> bytes(buffer.length);
    buffer.data = bytes.data();
    _RFID_ExecuteCommand(kExportSession, &buffer, session);
    base64 = common::base64::Encoder(bytes.data(), bytes.size(), common::Base64Rfc4648::Standard).toString();
    return 1;
}

// Encodes the first entry of the given type that has a buffer. When none matches, base64 is left
// untouched.
int ParavonRFID::SaveDataGroupToB64(eRFID_DataFile_Type type, std::string& base64) {
    const LibraryCall call(*this);
    const TDocBinaryInfo* info = BinaryEntries(101);
    if (info == nullptr) {
        return static_cast<int>(kNotInitialized);
    }
    for (int32_t i = 0; i < info->nFields; ++i) {
        const TBinaryData& entry = info->pArrayFields[i];
        if (static_cast<uint32_t>(entry.FieldType) == static_cast<uint32_t>(type) &&
            entry.Buffer != nullptr) {
            // A negative length cast directly to size_t would become a huge count and read far
            // past the buffer, so it is taken as 0.
            const size_t length = entry.Buf_Length > 0 ? static_cast<size_t>(entry.Buf_Length) : 0;
            base64 =
                common::base64::Encoder(entry.Buffer, length, common::Base64Rfc4648::Standard).toString();
            return 1;
        }
    }
    return static_cast<int>(kNotInitialized);
}

// The session, type 701, sits in another result and has to be exported first; other types are
// encoded directly from their entry. The guards nest here: this method, SaveSessionToB64 and
// GetSession each take one on the same thread.
int ParavonRFID::GetRFIDDGRawData(eRFID_DataFile_Type type, std::string& base64) {
    const LibraryCall call(*this);
    if (static_cast<uint32_t>(type) == kSessionFile) {
        return SaveSessionToB64(base64);
    }
    return SaveDataGroupToB64(type, base64);
}

// Queues every chip image for writing, one list index at a time. A format without an entry in
// ToRfidFormat writes nothing.
void ParavonRFID::SaveRfidImages(const std::string& folder, eZAVO_OutputFormat format) {
    const LibraryCall call(*this);
    const auto form = ToRfidFormat.find(format);
    if (!initialized_ || _RFID_CheckResult == nullptr || _RFID_CheckResultFromList == nullptr || !fileIo_ ||
        form == ToRfidFormat.end()) {
        return;
    }
    // The walk writes the list index into the library's own record.
    std::lock_guard<std::mutex> walk(chipImagesMutex_);
    // There is no count to stop at: the walk ends when the result is gone or an index yields no
    // image, which is the normal end of the list.
    for (int32_t k = 0;; ++k) {
        const intptr_t answer = _RFID_CheckResult(103, 0, nullptr);
        if (answer <= 0) {
            return;
        }
        auto* images = reinterpret_cast<TResultContainer*>(answer);
        // Selects the image that the next call extracts, so it must be set before that call on
        // each round.
        images->list_idx = k;
        char fileName[] = "img.jpg";
        TResultContainer out{};
        out.XML_buffer = fileName;
        // Passes 7 for "img.jpg": sizeof also counts the closing zero, which is taken off.
        out.XML_length = sizeof fileName - 1;
        const int32_t fieldType = _RFID_CheckResultFromList(images, form->second, &out);
        if (out.buffer == nullptr || out.buf_length == 0) {
            return;
        }
        fileIo_->WriteImageContainerAsync(
            folder, common::field::graphicFieldName(static_cast<eGraphicFieldType>(fieldType)) + "_RFID",
            format, out);
    }
}

// 2 stands for a check not done. All seven must be set, because OverallResult reports "not done"
// only when each of them is 2.
void ParavonRFID::ResetStatuses() {
    statusBAC_ = 2;
    statusPACE_ = 2;
    statusCA_ = 2;
    statusTA_ = 2;
    statusAA_ = 2;
    statusZU_ = 2;
    statusPA_ = 2;
}

// The statuses are the adapter's own fields, so they are reset even when the library is not loaded
// and DropChipResults has nothing to send.
void ParavonRFID::ClearScanResults() {
    ResetStatuses();
    DropChipResults();
}

// Records and session pointers obtained earlier must not be used after this call.
void ParavonRFID::DropChipResults() {
    // Sole use: another thread may be reading the results being dropped.
    const LibraryCall sole(*this, LibraryCall::Sole);
    if (_RFID_ExecuteCommand != nullptr) {
        _RFID_ExecuteCommand(kClearResults, nullptr, nullptr);
        _RFID_ExecuteCommand(kClearSession, nullptr, nullptr);
    }
}

TriBool ParavonRFID::Get_StatusRFIDAA() {
    return toTriBool(statusAA_);
}
TriBool ParavonRFID::Get_StatusRFIDBAC() {
    return toTriBool(statusBAC_);
}
TriBool ParavonRFID::Get_StatusRFIDCA() {
    return toTriBool(statusCA_);
}
TriBool ParavonRFID::Get_StatusRFIDPA() {
    return toTriBool(statusPA_);
}
TriBool ParavonRFID::Get_StatusRFIDPACE() {
    return toTriBool(statusPACE_);
}
// The chip's restricted identification.
TriBool ParavonRFID::Get_StatusRFIDRI() {
    return toTriBool(statusZU_);
}
TriBool ParavonRFID::Get_StatusRFIDTA() {
    return toTriBool(statusTA_);
}
TriBool ParavonRFID::Get_StatusRFID() {
    return toTriBool(OverallResult());
}

// Folds the seven checks into one status: 2 when none was done, 1 when those done all passed,
// otherwise 0. With BAC at 1 and the rest at 2 the answer is 1; if PA is then 0, the answer is 0.
// An unexpected value such as 3 counts as a failure here, although its own getter shows Unknown.
int ParavonRFID::OverallResult() {
    const int32_t statuses[] = {statusAA_,   statusCA_, statusBAC_, statusPA_,
                                statusPACE_, statusZU_, statusTA_};
    bool allNotDone = true;
    bool noneFailed = true;
    for (const int32_t status : statuses) {
        allNotDone = allNotDone && status == 2;
        noneFailed = noneFailed && (status == 1 || status == 2);
    }
    // Must come before the other return: seven 2s also leave noneFailed true and would otherwise
    // be reported as passed.
    if (allNotDone) {
        return 2;
    }
    return noneFailed ? 1 : 0;
}

// Handlers of the result queries: texts, counts and lookups of the current results, the scan that
// produces them and the dropping of them.
#include <cstdint>
#include <string>

#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_reply_text.h"
#include "DeviceService/paravon_request_keys.h"
#include "DeviceService/paravon_rfid.h"

namespace {

constexpr char kResultFalse[] = "{\"result\": false}";
constexpr char kResultTrue[] = "{\"result\": true}";
constexpr char kMissingType[] = "{\"error\": \"Can't find 'type' field which is mandatory for this command\"}";
// The texts for several keys do not tell which one failed; each handler gives its single text for
// any of them.
constexpr char kMissingTypeOrLcid[] =
    "{\"error\": \"Can't find 'type' or 'LCID' fields which are mandatory for this command\"}";
constexpr char kMissingTypeSource[] =
    "{\"error\": \"Can't find 'type'/'source_type'/'source_original'/'LCID' fields which are mandatory for "
    "this command\"}";
constexpr char kMissingTypeIndexOutput[] =
    "{\"error\": \"Can't find 'type'/'index'/'output' fields which are mandatory for this command\"}";
constexpr char kMissingContainerOutput[] =
    "{\"error\": \"Can't find 'container'/'output' fields which are mandatory for this command\"}";
constexpr char kMissingIndex[] = "{\"error\": \"Can't find 'index' field which is mandatory for this command\"}";
constexpr char kMissingTypeOrIndex[] =
    "{\"error\": \"Can't find 'type' or 'index' fields which are mandatory for this command\"}";
constexpr char kRfidNotInitialized[] = "{\"error\": \"RFID was not initialized\"}";

// Output selectors for the optical adapter, used by the XML and JSON variants of
// CheckReaderResultInternal. The chip variants at the end use another numbering, so the two sets
// must not be mixed.
constexpr long kOutputXml = 0x10000;
constexpr long kOutputJson = 0x80000;

// The reply document {"result": value}.
template <class T>
std::string ResultDocument(const T& value) {
    // The value must have a type rapidjson can store. Callers cast to int64_t where needed,
    // because a plain long has no matching constructor on platforms where int64_t is long long.
    // The member name is a literal, which the document refers to without copying.
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember("result", value, document.GetAllocator());
    return Paravon::JsonDocumentStringify(document);
}

// The text queries' reply: the fixed false text for an empty text.
void WriteTextReply(std::string& reply, const std::string& text) {
    // An empty text becomes the JSON boolean false, not an empty string, so clients of these
    // queries must accept either a boolean or a string under "result".
    if (text.empty()) {
        reply = kResultFalse;
    } else {
        paravon::WriteTextResult(reply, text);
    }
}

}  // namespace

using paravon::OptionalTextKey;
using paravon::ReadBoolKey;
using paravon::ReadHandleKey;
using paravon::ReadIntKey;

// Needs no keys; an empty text from the adapter ends as the false reply.
bool Paravon::GetMRZLines(const rapidjson::Document&, std::string& reply) {
    WriteTextReply(reply, optical_->GetMRZLines());
    return true;
}

bool Paravon::GetTextFieldByType(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    if (!ReadIntKey(request, "type", type)) {
        reply = kMissingType;
        return true;
    }
    WriteTextReply(reply, optical_->GetTextFieldByType(type));
    return true;
}

bool Paravon::GetTextFieldByTypeAndLCID(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    long lcid = 0;
    if (!ReadIntKey(request, "type", type) || !ReadIntKey(request, "LCID", lcid)) {
        reply = kMissingTypeOrLcid;
        return true;
    }
    WriteTextReply(reply, optical_->GetTextFieldByTypeAndLCID(type, lcid));
    return true;
}

bool Paravon::GetTextFieldByTypeAndSource(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    long source = 0;
    bool original = false;
    long lcid = 0;
    // All four keys are mandatory, including the boolean "source_original"; none falls back to the
    // initial value of its variable.
    if (!ReadIntKey(request, "type", type) || !ReadIntKey(request, "source_type", source) ||
        !ReadBoolKey(request, "source_original", original) || !ReadIntKey(request, "LCID", lcid)) {
        reply = kMissingTypeSource;
        return true;
    }
    WriteTextReply(reply, optical_->GetTextFieldByTypeAndSource(type, source, original, lcid));
    return true;
}

// Runs the optical scan and then, if wanted, a chip reading in the same command, and answers with
// both codes in one document. The handler returns only after both calls and the wait for queued
// events.
bool Paravon::GetImages(const rapidjson::Document&, std::string& reply) {
    bool withRfid = false;
    if constexpr (kWithRfidAdapter) {
        // A chip reading needs both the stored "DoRFID" setting and an existing adapter. In a
        // build without RFID support the flag stays false, and the reply has no "result_rfid".
        withRfid = GetStoredValue<bool>("DoRFID") && rfid_;
    }
    if (withRfid) {
        // Announced before the optical scan, so the chip side already counts as started while the
        // pages are being scanned, although its reading begins only afterwards.
        NotifyProcessingStateChanged(DEVICE_RFID, STATE_STARTED);
    }
    rapidjson::Document document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    // The scan itself happens inside this expression, so it must stay ahead of the chip reading
    // below.
    document.AddMember("result", static_cast<int64_t>(optical_->GetImages()), allocator);
    if constexpr (kWithRfidAdapter) {
        if (withRfid) {
            // Code 1 leaves the started state alone. With another code the state announced above
            // is taken back, provided no other reading has arrived.
            const long code = rfid_->ProcessByScenario();
            // As in "WaitAndReadRFID": readings queued before end of their own.
            if (code != 1 && !rfid_->IsNewTaskArrived()) {
                NotifyProcessingStateChanged(DEVICE_RFID, STATE_IDLE);
            }
            // The cast keeps high codes positive in the reply: 0x80010002 is written as
            // 2147549186, where a signed 32-bit value would read -2147418110. The member exists
            // only when a chip reading was attempted, so its absence differs from a failure code.
            document.AddMember("result_rfid", static_cast<uint32_t>(code), allocator);
        }
    }
    // The end of the scan that the library's thread handed over comes before the reply.
    WaitForQueuedEvents();
    reply = JsonDocumentStringify(document);
    return true;
}

bool Paravon::IsReaderResultTypeAvailable(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    if (!ReadIntKey(request, "type", type)) {
        reply = kMissingType;
        return true;
    }
    reply = ResultDocument(optical_->IsReaderResultTypeAvailable(type));
    return true;
}

bool Paravon::CheckReaderResult(const rapidjson::Document& request, std::string& reply) {
    long type = 0;
    long index = 0;
    long output = 0;
    if (!ReadIntKey(request, "type", type) || !ReadIntKey(request, "index", index) ||
        !ReadIntKey(request, "output", output)) {
        reply = kMissingTypeIndexOutput;
        return true;
    }
    // "file" is optional and therefore not named in the error text; a request without it still
    // reaches the adapter.
    std::string file = OptionalTextKey(request, "file");
    reply = ResultDocument(static_cast<int64_t>(optical_->CheckReaderResult(type, index, output, file)));
    return true;
}

bool Paravon::CheckReaderImageLight(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    reply = ResultDocument(optical_->CheckReaderImageLight(index));
    return true;
}

bool Paravon::CheckReaderImagePageIndex(const rapidjson::Document& request, std::string& reply) {
    long index = 0;
    if (!ReadIntKey(request, "index", index)) {
        reply = kMissingIndex;
        return true;
    }
    reply = ResultDocument(optical_->CheckReaderImagePageIndex(index));
    return true;
}

// Drops the pages waiting for processing along with the results. ClearInputImages also resets the
// byte count and the processed mark, so the next AppendImage starts with the whole room.
bool Paravon::ClearResults(const rapidjson::Document&, std::string& reply) {
    ClearResultsImpl();
    ClearInputImages();
    reply = kResultTrue;
    return true;
}

bool Paravon::CheckReaderResultFromList(const rapidjson::Document& request, std::string& reply) {
    long container = 0;
    long output = 0;
    // "container" is read as a handle rather than an ordinary integer and is passed on unchanged;
    // "output" is a plain integer as in CheckReaderResult.
    if (!ReadHandleKey(request, "container", container) || !ReadIntKey(request, "output", output)) {
        reply = kMissingContainerOutput;
        return true;
    }
    std::string file = OptionalTextKey(request, "file");
    reply = ResultDocument(static_cast<int64_t>(optical_->CheckReaderResultFromList(container, output, file)));
    return true;
}

// Shared body of the XML and JSON commands, which supply the output format themselves, so the
// request carries no "output" key.
bool Paravon::CheckReaderResultInternal(const rapidjson::Document& request, std::string& reply, long output) {
    long type = 0;
    long index = 0;
    if (!ReadIntKey(request, "type", type) || !ReadIntKey(request, "index", index)) {
        reply = kMissingTypeOrIndex;
        return true;
    }
    // Writes the text directly rather than through WriteTextReply, so an empty text is not turned
    // into the false reply here.
    paravon::WriteTextResult(reply, optical_->CheckReaderResultInternal(type, index, output));
    return true;
}

bool Paravon::CheckReaderResultXML(const rapidjson::Document& request, std::string& reply) {
    return CheckReaderResultInternal(request, reply, kOutputXml);
}

bool Paravon::CheckReaderResultJSON(const rapidjson::Document& request, std::string& reply) {
    return CheckReaderResultInternal(request, reply, kOutputJson);
}

// The key is checked before the adapter, so a request without "type" gets the missing-field text
// even when the service has no RFID adapter.
bool Paravon::CheckRFIDResultInternal(const rapidjson::Document& request, std::string& reply, int format) {
    long type = 0;
    if (!ReadIntKey(request, "type", type)) {
        reply = kMissingType;
        return true;
    }
    if constexpr (kWithRfidAdapter) {
        if (rfid_) {
            paravon::WriteTextResult(reply,
                                     rfid_->CheckRFIDResultInternal(static_cast<unsigned>(type),
                                                                    static_cast<eOutputFormat>(format)));
            return true;
        }
    }
    (void)format;
    // Reached in two cases: the build has no RFID support, or it has but no adapter was created.
    reply = kRfidNotInitialized;
    return true;
}

bool Paravon::CheckRFIDResultXML(const rapidjson::Document& request, std::string& reply) {
    // The number is cast to eOutputFormat on the way to the RFID adapter: 5 for this command, 8
    // for the JSON one.
    return CheckRFIDResultInternal(request, reply, 5);
}

bool Paravon::CheckRFIDResultJSON(const rapidjson::Document& request, std::string& reply) {
    return CheckRFIDResultInternal(request, reply, 8);
}

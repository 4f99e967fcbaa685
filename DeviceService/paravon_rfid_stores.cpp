// The RFID adapter's certificate stores: the trusted folders loaded at start-up and on the
// setting's change, the store commands, certificate resources added by the client, and the terminal
// certificate parameters.
#include <cstddef>
#include <string>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_rfid.h"
#include "DeviceService/paravon_rfid_commands.h"
#include "common/fs/listing.h"

using namespace paravon_rfid;

namespace {

// The store a certificate command works on: passive or terminal authentication.
void* storeArgument(int store) {
    // The number itself travels in the pointer argument, 0 for passive and 1 for terminal
    // authentication; it is not an address. PKDAddResource also uses it to pass the trust switch.
    return reinterpret_cast<void*>(static_cast<intptr_t>(store));
}

// A certificate resource handed to the library, packed to 4 bytes: 32 bytes.
#pragma pack(push, 4)
struct PkdResource {
    uint32_t kind;
    // Borrowed, like data below: both point into the caller's strings, which must outlive the
    // command.
    const char* name;
    uint32_t type;
    uint32_t reserved;
    uint32_t length;
    const unsigned char* data;
};
#pragma pack(pop)
// With natural alignment on a 64-bit build, name would move from offset 4 to 8, data from 24 to
// 32, and the size would grow to 40, so the library would read the wrong fields.
static_assert(sizeof(PkdResource) == 32 && offsetof(PkdResource, type) == 12 &&
              offsetof(PkdResource, data) == 24);

// An unset path is answered without listing anything, and counts the same as a folder with no
// entries.
bool folderHasEntries(const std::string& folder) {
    return !folder.empty() && !common::fs::getFileList(common::fs::Path(folder)).empty();
}

}  // namespace

// Sends the trust switch first and then loads both certificate folders. The lifecycle mutex is
// taken before the library guard; code needing both should keep that order. Being recursive, the
// mutex can be taken again by a thread that already holds it.
void ParavonRFID::SetTrustPkd(bool trust) {
    std::lock_guard<std::recursive_mutex> lifecycle(lifecycleMutex_);
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return;
    }
    // Local copies keep the paths alive while the library reads them through c_str().
    const std::string pa = reader_->GetStoredValue<std::string>("RFIDPKDFolder");
    const std::string ta = reader_->GetStoredValue<std::string>("RFIDEACPKDFolder");
    _RFID_ExecuteCommand(kTrustPkd, reinterpret_cast<void*>(static_cast<intptr_t>(trust ? 1 : 0)), nullptr);
    if (folderHasEntries(pa)) {
        _RFID_ExecuteCommand(kLoadPaCertificates, const_cast<char*>(pa.c_str()), nullptr);
    }
    if (folderHasEntries(ta)) {
        _RFID_ExecuteCommand(kLoadTaCertificates, const_cast<char*>(ta.c_str()), nullptr);
    }
}

// The text is not parsed here; only an empty one is refused, before the library is involved.
// Otherwise the library's own code is returned unchanged.
uint32_t ParavonRFID::SetRFIDTCCParams(const std::string& json) {
    if (json.empty()) {
        return kBadParameter;
    }
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    return _RFID_ExecuteCommand(kTccParams, const_cast<char*>(json.c_str()), nullptr);
}

// Common path of the four clear and refresh methods below: the command says what to do, the store
// number where.
uint32_t ParavonRFID::StoreCommand(int32_t command, int store) {
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    return _RFID_ExecuteCommand(command, storeArgument(store), nullptr);
}

uint32_t ParavonRFID::PKDClearPAStore() {
    return StoreCommand(kClearPkdStore, 0);
}

uint32_t ParavonRFID::PKDClearTAStore() {
    return StoreCommand(kClearPkdStore, 1);
}

uint32_t ParavonRFID::PKDRefreshPAStore() {
    return StoreCommand(kRefreshPkdStore, 0);
}

uint32_t ParavonRFID::PKDRefreshTAStore() {
    return StoreCommand(kRefreshPkdStore, 1);
}

// Returns what the library writes into the slot, not the command's return code, so the answer is 0
// when nothing is written.
uint32_t ParavonRFID::RefreshPACertStore() {
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    char none[] = "";
    _RFID_ExecuteCommand(kLoadPaCertificates, none, nullptr);
    const std::string folder = reader_->GetProperty<std::string>("RFIDPKDFolder");
    // An 8-byte slot, zeroed, of which the library writes the low 32 bits.
    uint64_t loaded = 0;
    _RFID_ExecuteCommand(kLoadPaCertificates, const_cast<char*>(folder.c_str()), &loaded);
    return static_cast<uint32_t>(loaded);
}

// Adds one resource with the trust switch on, then sets the switch from the RFIDTrustPKD setting,
// whether or not the add succeeded. The returned code is that of the add; the refreshes do not
// affect it.
uint32_t ParavonRFID::PKDAddResource(const std::string& data, const std::string& name,
                                     eRFID_PKD_ResourceType type, bool autoRefresh) {
    const LibraryCall call(*this);
    if (_RFID_ExecuteCommand == nullptr) {
        return kNotInitialized;
    }
    PkdResource resource{};
    resource.kind = 1;
    resource.name = name.c_str();
    resource.type = static_cast<uint32_t>(type);
    resource.reserved = 0;
    // The explicit length lets binary data contain zero bytes.
    resource.length = static_cast<uint32_t>(data.size());
    resource.data = reinterpret_cast<const unsigned char*>(data.data());
    _RFID_ExecuteCommand(kTrustPkd, storeArgument(1), nullptr);
    const uint32_t result = _RFID_ExecuteCommand(kAddPkdResource, &resource, nullptr);
    // Both stores are refreshed whatever the resource type, but only after the library answered 1.
    if (result == 1 && autoRefresh) {
        _RFID_ExecuteCommand(kRefreshPkdStore, storeArgument(0), nullptr);
        _RFID_ExecuteCommand(kRefreshPkdStore, storeArgument(1), nullptr);
    }
    _RFID_ExecuteCommand(kTrustPkd, storeArgument(reader_->GetProperty<bool>("RFIDTrustPKD") ? 1 : 0),
                         nullptr);
    return result;
}

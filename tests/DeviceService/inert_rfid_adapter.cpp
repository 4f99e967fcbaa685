// An inert RFID adapter for the tests that link the real optical adapter with the dispatcher: the
// service then runs as without a chip reader.
#include "DeviceService/paravon_rfid.h"

// The dispatcher pointer is left unnamed and unused, so nothing defined here calls back into the
// dispatcher.
ParavonRFID::ParavonRFID(Paravon*) {}
ParavonRFID::~ParavonRFID() = default;
// Fails on every call, with no state kept, so a repeated start gets the same answer as the first.
bool ParavonRFID::Initialize() {
    return false;
}
void ParavonRFID::SetTrustPkd(bool) {}
long ParavonRFID::SetManualDetectionMode(bool) {
    return 0;
}
void ParavonRFID::ClearScanResults() {}
void ParavonRFID::SaveRfidImages(const std::string&, eZAVO_OutputFormat) {}
// Null whatever the result type asked for, so a caller has to test the pointer before reading
// through it.
TResultContainer* ParavonRFID::CheckRFIDResult(long, long, long) {
    return nullptr;
}
// This and the status getters below answer unknown, so no chip check shows up as decided either
// way.
TriBool ParavonRFID::Get_StatusRFIDBAC() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFIDPACE() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFIDCA() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFIDTA() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFIDAA() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFIDRI() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFIDPA() {
    return TriBool_Unknown;
}
TriBool ParavonRFID::Get_StatusRFID() {
    return TriBool_Unknown;
}
// The literal is unsigned: with a 64-bit long it arrives as the positive 2147549185, so compare it
// by value and not by sign.
long ParavonRFID::Connect(std::string) {
    return 0x80010001;
}
uint32_t ParavonRFID::Disconnect() {
    return 0;
}
long ParavonRFID::ProcessByScenario() {
    return 0x80010002;
}
bool ParavonRFID::IsNewTaskArrived() {
    return false;
}
std::string ParavonRFID::CheckRFIDResultInternal(unsigned, eOutputFormat) {
    return std::string();
}
uint32_t ParavonRFID::SetRFIDTCCParams(const std::string&) {
    return 0x80010002;
}
uint32_t ParavonRFID::RFIDCancelReading() {
    return 0x80010002;
}
uint32_t ParavonRFID::PKDClearPAStore() {
    return 0x80010002;
}
uint32_t ParavonRFID::PKDClearTAStore() {
    return 0x80010002;
}
uint32_t ParavonRFID::PKDRefreshPAStore() {
    return 0x80010002;
}
uint32_t ParavonRFID::PKDRefreshTAStore() {
    return 0x80010002;
}
uint32_t ParavonRFID::RefreshPACertStore() {
    return 0x80010002;
}
// The output string is left untouched and keeps whatever the caller had in it; only the return
// value tells that no image came.
uint32_t ParavonRFID::GetRFIDGraphicsByFieldType(eGraphicFieldType, imaging::eQI_ImageFormats, unsigned,
                                                 std::string&) {
    return 0x80010002;
}
uint32_t ParavonRFID::PKDAddResource(const std::string&, const std::string&, eRFID_PKD_ResourceType, bool) {
    return 0x80010002;
}
uint32_t ParavonRFID::AppendRFIDData(const std::string&, eRFID_DataFile_Type) {
    return 0x80010002;
}
int ParavonRFID::GetRFIDDGRawData(eRFID_DataFile_Type, std::string&) {
    // The cast is explicit because the value exceeds a 32-bit int: 2147549186 becomes -2147418110,
    // so this result, unlike the unsigned ones above, is negative.
    return static_cast<int>(0x80010002);
}

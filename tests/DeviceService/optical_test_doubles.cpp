// Inert stand-ins for what the real optical adapter's tests link but do not exercise: the RFID
// adapter (the service runs as without RFID) and the optical adapter's result readers and image
// savers. Each answers as with no results: nothing saved, undetermined statuses, no pages.
#include "DeviceService/paravon_optical.h"
#include "DeviceService/paravon_rfid.h"

ParavonRFID::ParavonRFID(Paravon*) {}
ParavonRFID::~ParavonRFID() = default;
bool ParavonRFID::Initialize() {
    return false;
}
void ParavonRFID::SetTrustPkd(bool) {}
long ParavonRFID::SetManualDetectionMode(bool) {
    return 0;
}
void ParavonRFID::ClearScanResults() {}
void ParavonRFID::SaveRfidImages(const std::string&, eZAVO_OutputFormat) {}
TResultContainer* ParavonRFID::CheckRFIDResult(long, long, long) {
    return nullptr;
}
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

void ParavonOptical::SaveRawImages(const std::string&, eZAVO_OutputFormat) {}
void ParavonOptical::SaveGraphicsImages(const std::string&, eZAVO_OutputFormat) {}
int ParavonOptical::Get_PagesCount() {
    return 0;
}
std::string ParavonOptical::Get_RFIDMRZ() {
    return {};
}
TriBool ParavonOptical::Get_StatusMRZ() {
    return TriBool_Unknown;
}
TriBool ParavonOptical::Get_StatusSecurity() {
    return TriBool_Unknown;
}
TriBool ParavonOptical::Get_StatusTextComparison() {
    return TriBool_Unknown;
}
TriBool ParavonOptical::Get_StatusOptical() {
    return TriBool_Unknown;
}
TriBool ParavonOptical::Get_IsDocumentRecognized() {
    return TriBool_Unknown;
}

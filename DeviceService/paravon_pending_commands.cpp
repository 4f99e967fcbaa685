// Command handlers whose behaviour is not in the service yet. Each answers that it is not
// implemented, so a client can tell a missing command from a failing one; a handler leaves this
// file when its real body is written.
#include "DeviceService/paravon.h"

namespace {

constexpr char kNotImplemented[] = "{\"error\": \"not implemented\"}";

bool notImplemented(std::string& reply) {
    reply = kNotImplemented;
    return true;
}

}  // namespace

bool Paravon::GetMRZLines(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetTextFieldByType(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetTextFieldByTypeAndLCID(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetTextFieldByTypeAndSource(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetImages(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::IsReaderResultTypeAvailable(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckReaderResult(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckReaderImageLight(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckReaderImagePageIndex(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::ClearResults(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckReaderResultFromList(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckReaderResultXML(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckReaderResultJSON(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckRFIDResultXML(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CheckRFIDResultJSON(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderBitmapImage(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderBitmapImageByLightIndex(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderBitmapImageByLightIndexAndPageIndex(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderGraphicsBitmapByFieldType(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderGraphicsFileImageByFieldType(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetGraphicFieldByTypeAndSource(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderFileImage(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderFileImageByLightIndex(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetReaderFileImageByLightIndexAndPageIndex(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetBarcodeModuleCount(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetBarcodeModuleDataByIdx(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetActiveLights(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::SetActiveLights(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CancelOpticalOperation(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetSnapshot(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::Get_AvailableDevices(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::Get_AvailableGraphicFormats(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::BatteryStatusByIdx(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PlaySound(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetLED(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::EjectDocument(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::CustomProcess(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::AppendImage(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::DoProcessImages(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::AppendPortrait(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::SetProcessParametersJson(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PortraitGraphicalAnalyze(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::ComparePortraits(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::WaitAndReadRFID(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::SetRFIDTCCParams(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::RFIDCancelReading(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PKDClearPAStore(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PKDClearTAStore(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PKDRefreshPAStore(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PKDRefreshTAStore(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetRFIDGraphicsBitmapByFieldType(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetRFIDGraphicsFileImageByFieldType(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::RefreshPACertStore(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::PKDAddResource(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::AppendRFIDData(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

bool Paravon::GetRFIDDGRawData(const rapidjson::Document&, std::string& reply) {
    return notImplemented(reply);
}

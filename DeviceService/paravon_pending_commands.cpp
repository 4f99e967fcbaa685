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

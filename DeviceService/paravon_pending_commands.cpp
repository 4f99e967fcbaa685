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

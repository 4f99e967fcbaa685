// The process-wide slot of the chip-data serialiser.
#include "common/container/json/rfid_serializer.h"

namespace {

IRFIDJson* gJsonRFID = nullptr;

}  // namespace

namespace rfidserialize {

void setSerialzer(IRFIDJson* serializer) {
    gJsonRFID = serializer;
}

IRFIDJson* getSerializer() {
    return gJsonRFID;
}

}  // namespace rfidserialize

// The service daemon. It takes no options: configuration and endpoints are the fixed ones.
#include "DeviceService/paravon_service.h"

int main() {
    return paravon::RunService(paravon::kConfigPath, paravon::kRequestEndpoint,
                               paravon::kNotificationEndpoint);
}

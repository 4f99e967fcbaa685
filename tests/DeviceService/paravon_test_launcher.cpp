// The service on paths of the test's choosing, with the recording adapters:
//   paravon_test_launcher <configuration file> <request endpoint> <notification endpoint>
#include <cstdio>

#include "DeviceService/paravon_service.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <config> <request endpoint> <notification endpoint>\n", argv[0]);
        return 2;
    }
    return paravon::RunService(argv[1], argv[2], argv[3]);
}

// The request names a client may set to true in "processParam" ("ocr", "mrz", ...) instead of the
// image-mode mask: for each, the image modes it turns on and the capabilities that belong to it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorvex {

class ProcessParameters {
public:
    struct RequestProp {
        uint32_t imageModes;    // eZAVO_GetImage_Modes bits
        uint32_t capabilities;  // bits of the recognition library's capability mask
    };

    ProcessParameters();

    // Every request name, in ascending byte order.
    std::vector<std::string> getFullRequestsList() const;
    // 0 for a name that is not a request (names are case-sensitive).
    uint32_t getImageModes(std::string const& name) const;
    uint32_t getCapabilities(std::string const& name) const;

private:
    std::map<std::string, RequestProp> requests_;
    // The keys of requests_, in its order.
    std::vector<std::string> names_;
};

}  // namespace quorvex

// Data-URL header stripping. The header is short, so only the start of the text is searched,
// which keeps commas deep inside other texts from cutting them.
#include "common/container/data_url.h"

namespace common::utils {

void removeHeaderGeneratedByWebApi(std::string& text) {
    constexpr size_t lastHeaderPosition = 256;
    size_t const comma = text.rfind(',', lastHeaderPosition);
    if (comma != std::string::npos) {
        text.erase(0, comma + 1);
    }
}

}  // namespace common::utils

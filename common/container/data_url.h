// Base64 texts handed over by web clients often keep the data-URL header ("data:image/png;
// base64,"); this strips it so the rest can be decoded.
#pragma once

#include <string>

namespace common::utils {

// Erases everything up to and including the last comma among the first 257 characters; a text
// without such a comma stays as it was.
void removeHeaderGeneratedByWebApi(std::string& text);

}  // namespace common::utils

// Feeds arbitrary request texts to the processing-request reader (the text of the "processParam"
// requests and of "SetProcessParametersJson") and writes each request back. The written form is a
// fixed point once read: reading it and writing again gives the same text. (The first writing may
// differ from the request: an empty text, which the writer leaves out, reads back as its default.)
// Any crash, sanitizer report, leak or difference is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/processing/process_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    const ProcessParamsHolder read(std::string(reinterpret_cast<const char*>(data), size));
    const std::string written = ProcessParamsHolder(read.ToString()).ToString();
    const std::string again = ProcessParamsHolder(written).ToString();
    if (again != written) {
        std::fprintf(stderr, "the written request reads back differently:\n%s\n%s\n", written.c_str(),
                     again.c_str());
        std::abort();
    }
    return 0;
}

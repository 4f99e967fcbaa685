// Feeds arbitrary request texts to the processing-request reader (the text of the "processParam"
// requests and of "SetProcessParametersJson") and writes each request back. What the reader made of
// a text must survive its own writing: the written request, read again, writes the same text. Any
// crash, sanitizer report, leak or difference is a finding.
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
    const std::string written = read.ToString();
    const ProcessParamsHolder again(written);
    if (again.ToString() != written) {
        std::fprintf(stderr, "the written request reads back differently:\n%s\n%s\n", written.c_str(),
                     again.ToString().c_str());
        std::abort();
    }
    return 0;
}

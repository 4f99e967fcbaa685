// The harnesses the replay program runs: each harness's entry points under names of its own (the
// build renames libFuzzer's), in a table the build writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace paravon_fuzz {

struct Harness {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    // Null for a harness without a set-up of its own.
    int (*initialize)(int* argc, char*** argv);
};

// Ends with an entry whose name is null.
extern const Harness harnesses[];

}  // namespace paravon_fuzz

// Feeds arbitrary date texts and field masks to the date reader, over a sub-field catalogue like the
// resource database's (the date reader's tests' own): day, month and year parts as digits, month
// names, a Japanese era and free text. The input is the language selector byte, then the text, a
// line break and the mask. Any crash, exception, sanitizer report or leak is a finding; a date that
// does not fit its mask is not.
#include <cstdint>
#include <string>

#include "common/document/date_parse/date_parse.h"
#include "tests/common/document/date_catalogue.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    paravon_test::installDateCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) {
        return 0;
    }
    static const int languages[] = {0, 1041, 1054, 1049};
    const int language = languages[data[0] % 4];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = input.find('\n');
    const std::string text = input.substr(0, split);
    std::string mask = split == std::string::npos ? std::string() : input.substr(split + 1);
    int day = -1;
    int month = -1;
    int year = -1;
    bool filled = false;
    bool monthDefaulted = false;
    common::dateutils::parseDate(text, mask, day, month, year, filled, monthDefaulted, language);
    return 0;
}

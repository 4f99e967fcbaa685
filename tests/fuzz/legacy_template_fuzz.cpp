// Feeds arbitrary text to the loaders of the older field model that read JSON from the resource
// database: document templates (without a filter, or with one that keeps some languages and field
// types) and sub-field lists. The first byte picks the loader. A member of the wrong kind raises
// jsoncpp's own error, as the loaders document; any other exception, a crash, a sanitizer report
// or a leak (also of what a load left half-done) is a finding.
#include <cstdint>
#include <string>

#include <json/value.h>

#include "legacy/doc_template.h"
#include "legacy/sub_field_catalogue.h"
#include "legacy/template_loader.h"

namespace {

void load(uint8_t loader, std::string& text) {
    switch (loader % 3) {
        case 0: {
            CDocInfo doc;
            legacycommonlib::jsoncpp::convert(text, doc, nullptr);
            break;
        }
        case 1: {
            legacycommonlib::FieldsLoadFilter filter;
            filter.lcids = {0, 1033, 1049};
            filter.fieldTypes = {5, 8, 25};
            filter.statusMask = 1;
            CDocInfo doc;
            legacycommonlib::jsoncpp::convert(text, doc, &filter);
            break;
        }
        default: {
            ListSubField list;
            legacycommonlib::jsoncpp::convert(text, list);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        load(data[0], text);
    } catch (const Json::Exception&) {
    }
    return 0;
}

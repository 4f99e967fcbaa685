// The writers are used as the service's clients get them by default: the XML with its information
// block and images in raw form, the JSON as the container codec writes one container.
#include "standin/orlith/result_forms.h"

#include <vector>

#include "common/container/json/images/container_json.h"
#include "common/processing/xml/xml_serializer.h"

namespace orlith_standin {

std::string XmlForm(const TResultContainer& record) {
    XmlSerializerInternal writer;
    std::vector<char> text;
    const common::type::span<unsigned char const> payload(static_cast<const unsigned char*>(record.buffer),
                                                          record.buf_length);
    if (!writer.makeXML(payload, record.result_type, static_cast<unsigned int>(record.page_idx), text) ||
        text.empty()) {
        return {};
    }
    // The writer ends the text with its terminating zero.
    return std::string(text.data(), text.size() - 1);
}

std::string JsonForm(const TResultContainer& record) {
    return common::container::json::ToJson(record);
}

}  // namespace orlith_standin

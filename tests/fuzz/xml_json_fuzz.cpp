// Feeds arbitrary text to the XML and JSON text conversions: the converter with fixed mapping rules
// over RapidXML, the same converter behind Boost's one-line form, and the conversions through Boost's
// property trees both ways. The first byte picks the conversion. The documented refusals (RapidXML's
// and Boost's parse errors) are not findings; any other exception, crash or sanitizer report is.
#include <cstdint>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <rapidxml/rapidxml.hpp>

#include "common/processing/convert/xml_json_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 5) {
            case 0:
                xmljson::xml2json(text.c_str());
                break;
            case 1:
                jsonxmlconvert::xmljson::xmlToJSON(text);
                break;
            case 2:
                jsonxmlconvert::boost::xmlToJSON(text);
                break;
            case 3:
                jsonxmlconvert::boost::xmlToXmlOneLine(text);
                break;
            default:
                jsonxmlconvert::boost::jsonToXML(text);
                break;
        }
    } catch (const rapidxml::parse_error&) {
    } catch (const boost::property_tree::ptree_error&) {
    }
    return 0;
}

// The array readers over plain numbers and light and result-type codes, and the alphabet writer.
// Record arrays are instantiated beside their record readers.
#include "common/container/json/json_arrays.h"

#include <cstring>

#include "common/container/json/json_arrays_impl.h"
#include "common/container/records_document.h"

namespace common::container::json {

template bool ArrayFromJson<unsigned int>(rapidjson::Value&, unsigned int**, const char*);
template bool ArrayFromJson<unsigned long>(rapidjson::Value&, unsigned long**, const char*);
template bool ArrayFromJson<unsigned char>(rapidjson::Value&, unsigned char*, uint32_t, const char*);
// The integer lists of processing requests and of the record readers (quadrangles,
// de-personalisation rules): an element that is no integer of the type's range reads as 0.
template bool ArrayFromJson<int>(rapidjson::Value&, std::vector<int>&, const char*);
template bool ArrayFromJson<unsigned int>(rapidjson::Value&, std::vector<unsigned int>&, const char*);
template bool ArrayFromJson<eZAVO_Lights>(rapidjson::Value&, std::vector<eZAVO_Lights>&, const char*);
template bool ArrayFromJson<eZAVO_ResultType>(rapidjson::Value&, std::vector<eZAVO_ResultType>&, const char*);
template bool EnumFromJson<eZAVO_SecurityFeatureType>(rapidjson::Value&, eZAVO_SecurityFeatureType&,
                                                      const char*);

template <>
rapidjson::Value ArrayToJson<TAlphabet, int>(const TAlphabet* records, int count, Allocator& allocator) {
    rapidjson::Value array(rapidjson::kArrayType);
    if (records == nullptr || count < 1) {
        return array;
    }
    for (int i = 0; i < count; ++i) {
        const TAlphabet& alphabet = records[i];
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("apName", rapidjson::Value(alphabet.apName), allocator);
        const size_t length = strnlen(alphabet.apValues, sizeof(alphabet.apValues));
        entry.AddMember(
            "apValues",
            rapidjson::Value(alphabet.apValues, static_cast<rapidjson::SizeType>(length), allocator),
            allocator);
        array.PushBack(entry, allocator);
    }
    return array;
}

}  // namespace common::container::json

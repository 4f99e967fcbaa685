// Text-field lookups. A field count whose array is missing is walked as empty, and names are
// compared within the 256 bytes of FieldName.
#include "common/container/fields/text_doc.h"

#include <cstring>
#include <string_view>

#include "common/container/rcl_holder.h"
#include "rclhelp/container_list.h"

namespace common::textdoc {

namespace {

// The one walk behind every lookup here: with firstOnly it stops at the first match, otherwise it
// gathers all matches in array order. The pointers are not const although info is, since constness
// of the record does not reach the array it points to.
template <class Match>
std::vector<TDocVisualExtendedField*> select(TDocVisualExtendedInfo const& info, Match match,
                                             bool firstOnly) {
    std::vector<TDocVisualExtendedField*> found;
    if (info.pArrayFields == nullptr) {
        return found;
    }
    for (uint32_t i = 0; i < info.nFields; ++i) {
        TDocVisualExtendedField* const field = info.pArrayFields + i;
        if (match(*field)) {
            found.push_back(field);
            if (firstOnly) {
                break;
            }
        }
    }
    return found;
}

// The full number must match. A field of type 5 with LCID 1033 holds (1033 << 16) | 5 = 67698693,
// so asking for plain 5 does not find it.
auto ofType(eVisualFieldType type) {
    return [type](TDocVisualExtendedField const& field) { return field.FieldType == type; };
}

// The lambda keeps a reference to the name, so it must not outlive the string; the callers here
// use it up within their own call.
auto named(std::string const& name) {
    return [&name](TDocVisualExtendedField const& field) {
        // strnlen stops at the end of the array, so a name filling all its bytes without a
        // terminator is not read past. The comparison is exact, including case.
        return std::string_view(field.FieldName, strnlen(field.FieldName, sizeof(field.FieldName))) == name;
    };
}

template <class Match>
TDocVisualExtendedField* first(TDocVisualExtendedInfo const& info, Match match) {
    std::vector<TDocVisualExtendedField*> const found = select(info, match, true);
    return found.empty() ? nullptr : found.front();
}

// Building a std::string from a null pointer is undefined, so a field without text becomes an
// empty string here.
std::string textOf(char const* text) {
    return text == nullptr ? std::string() : std::string(text);
}

std::string valueOf(TDocVisualExtendedField const* field) {
    return field == nullptr ? std::string() : textOf(field->Buf_Text);
}

}  // namespace

TDocVisualExtendedField* getField(TDocVisualExtendedInfo& info, eVisualFieldType type) {
    return first(info, ofType(type));
}

// Accepting null lets the result of getTextDoc be passed straight in.
TDocVisualExtendedField* getField(TDocVisualExtendedInfo* info, eVisualFieldType type) {
    return info == nullptr ? nullptr : getField(*info, type);
}

TDocVisualExtendedField* getField(TDocVisualExtendedInfo& info, std::string const& name) {
    return first(info, named(name));
}

std::vector<TDocVisualExtendedField*> getFieldList(TDocVisualExtendedInfo const& info,
                                                   eVisualFieldType type) {
    return select(info, ofType(type), false);
}

std::vector<TDocVisualExtendedField*> getFieldList(TDocVisualExtendedInfo const& info,
                                                   std::string const& name) {
    return select(info, named(name), false);
}

// A missing field, a null text and an empty text all give an empty string; use getField where the
// difference matters.
std::string getValue(TDocVisualExtendedInfo& info, eVisualFieldType type) {
    return valueOf(getField(info, type));
}

std::string getMask(TDocVisualExtendedInfo& info, eVisualFieldType type) {
    TDocVisualExtendedField const* const field = getField(info, type);
    return field == nullptr ? std::string() : textOf(field->FieldMask);
}

// The cast is not checked against the result type, so passing a type whose buffer holds another
// record would read that memory as text fields. Only the first record of the type is considered,
// and a null buffer comes back as null.
TDocVisualExtendedInfo* getTextDoc(common::container::RclHolder const& holder, eZAVO_ResultType resultType) {
    TResultContainerList const& list = holder;
    TResultContainer const* const rc = rclhelp::findFirstContainer(list, resultType);
    return rc == nullptr ? nullptr : static_cast<TDocVisualExtendedInfo*>(rc->buffer);
}

// A holder without the result type gives null here too, because the null from getTextDoc passes
// through the pointer overload.
TDocVisualExtendedField* getField(common::container::RclHolder const& holder, eZAVO_ResultType resultType,
                                  eVisualFieldType type) {
    return getField(getTextDoc(holder, resultType), type);
}

std::string getValue(common::container::RclHolder const& holder, eZAVO_ResultType resultType,
                     eVisualFieldType type) {
    return valueOf(getField(holder, resultType, type));
}

// The order of the types is their priority. With types 3 and 17, a field that is present but empty
// in the first does not end the search, so the text from the second is returned.
std::string getValue(common::container::RclHolder const& holder,
                     std::vector<eZAVO_ResultType> const& resultTypes, eVisualFieldType type) {
    for (eZAVO_ResultType const resultType : resultTypes) {
        std::string value = getValue(holder, resultType, type);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

}  // namespace common::textdoc

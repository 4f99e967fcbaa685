// Template JSON to the older field model. Members follow jsoncpp's rules: a missing member reads
// as null (0, false, empty text); a member of the wrong kind raises the library's own error.
#include "legacy/template_loader.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include "common/container/jsoncpp_convert.h"
#include "common/strings/string_utils.h"
#include "legacy/core/real_rect.h"

namespace legacycommonlib {

namespace {

// Parses template JSON into document, field and sub-field records, writes recognised text out as
// JSON, and tests whether a list of results holds the wanted types. The text overloads parse first
// and pass one member of the root on; from there each convert overload fills one kind of record
// and the larger ones call the smaller for nested parts. A return of 1 from the field overload
// means that the filter refused the entry, and the document overload then reuses its slot. A
// member of the wrong kind throws out of these calls, so a target may be left partly filled.
bool contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// At most 255 bytes of `text`, not ending inside a UTF-8 sequence.
std::string fitted(const std::string& text) {
    // One byte of the 256-byte field is kept for the terminator.
    constexpr std::size_t limit = 255;
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // Tests the first byte that would be cut off. If a two-byte character fills bytes 254 and 255,
    // byte 255 is a continuation byte, so the end moves back to 254 and the whole character is
    // dropped.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

// Copies the fitted text into a zeroed 256-byte field.
void copyField(char* field, const std::string& text) {
    std::memset(field, 0, 256);
    std::string const kept = fitted(text);
    std::memcpy(field, kept.data(), kept.size());
}

// `absent` counts only when the member is missing; a member that is present but null reads as
// false.
bool flag(const Json::Value& object, const char* key, bool absent) {
    return object.isMember(key) ? object[key].asBool() : absent;
}

std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

// An empty list sets no condition. Each condition looks for its own pair: with lcids {7} and
// fieldTypes {5}, the pairs (7, 1) and (9, 5) pass together, though neither does alone. The
// exclusion list refuses only when every pair's type is on it, and an empty set of pairs fails any
// condition that is set.
bool FieldsLoadFilter::doCorrespondLcidAndTypeFilter(
    const std::set<std::pair<int32_t, int32_t>>& pairs) const {
    bool const a = lcids.empty() || std::any_of(pairs.begin(), pairs.end(),
                                                [&](auto const& p) { return contains(lcids, p.first); });
    bool const b = fieldTypes.empty() || std::any_of(pairs.begin(), pairs.end(), [&](auto const& p) {
                       return contains(fieldTypes, p.second);
                   });
    bool const c = excludedFieldTypes.empty() || std::any_of(pairs.begin(), pairs.end(), [&](auto const& p) {
                       return !contains(excludedFieldTypes, p.second);
                   });
    return a && b && c;
}

namespace jsoncpp {

int convert(const std::string& text, CDocInfo& doc, FieldsLoadFilter* filter) {
    Json::Value root;
    int const parsed = common::container::jsoncpp::convert(text, root);
    // A text that does not parse hands its status to the caller and leaves `doc` untouched.
    if (parsed != common::container::jsoncpp::parsed) {
        return parsed;
    }
    return convert(root["document"], doc, filter, false);
}

int convert(const Json::Value& value, CDocInfo& doc, FieldsLoadFilter* filter, bool withEmptyFields) {
    doc.m_DocID = value["number"].asInt();
    const Json::Value& rects = value["textRects"];
    std::vector<const Json::Value*> entries;
    if (rects.isArray() || rects.isObject()) {
        // Entries beyond kMaxTemplateFields are ignored, for an array and an object alike.
        for (auto it = rects.begin(); it != rects.end() && entries.size() < kMaxTemplateFields; ++it) {
            entries.push_back(&*it);
        }
    }
    doc.resize(static_cast<int>(entries.size()));
    int accepted = 0;
    for (const Json::Value* entry : entries) {
        CVisualField* slot = static_cast<CVisualField*>(&doc.m_pFields[accepted]);
        // Each attempt starts from a freshly constructed field. A refused entry has already
        // written its values into the slot, and without this they would show through wherever the
        // next entry lacks a member.
        new (slot) CVisualField();
        if (convert(*entry, *slot, filter, withEmptyFields) == 0) {
            // Only an accepted entry moves on to the next slot. If the second of three entries is
            // refused, the third is built in slot 1 and the document ends with two fields.
            ++accepted;
        }
    }
    // When the last entry was refused, its values still lie just past the accepted fields, so that
    // slot is built anew. The condition also keeps the index inside the array, which has one slot
    // per entry.
    if (accepted < static_cast<int>(entries.size())) {
        new (static_cast<CVisualField*>(&doc.m_pFields[accepted])) CVisualField();
    }
    doc.m_nFields = accepted;
    return 0;
}

// The field is filled completely before the filter is looked at, because the filter tests compare
// the converted status and document number.
int convert(const Json::Value& value, CVisualField& field, FieldsLoadFilter* filter, bool withEmptyFields) {
    // A template entry without a status gets 1, so a filter mask needs that bit to let it pass.
    field.status = static_cast<uint16_t>(value.isMember("status") ? value["status"].asInt() : 1);
    field.docID = value["number"].asInt();
    field.m_lightType = static_cast<uint32_t>(value["lightType"].asInt());
    if (value.isMember("relRect")) {
        realrect::convert(value["relRect"], field.m_RelRegion);
    }
    field.wFieldType = static_cast<uint16_t>(value["fieldType"].asInt());
    field.wLCID = static_cast<uint16_t>(value["lcid"].asInt());
    std::string const caption = fitted(value["caption"].asString());
    field.setName(caption.c_str(), static_cast<int>(caption.size()));

    std::vector<unsigned char> mask = bytesOf(value["mask"].asString());
    struct Option {
        const char* key;
        const char* keyword;
        bool absent;
    };
    // Each switched-on option hands its keyword to the mask, in table order. useDNN is the one
    // that holds when the member is missing, so a template has to say false to keep DNN out.
    static const Option kOptions[] = {
        {"removeBackground", "CBR", false},
        {"useDNN", "DNN", true},
        {"removeValue", "FRV", false},
        {"lowContrastText", "LCT", false},
    };
    for (const Option& option : kOptions) {
        if (flag(value, option.key, option.absent)) {
            processoption::addProcessOptionValueToMask(bytesOf(option.keyword), mask);
        }
    }
    copyField(field.m_Mask, std::string(mask.begin(), mask.end()));

    field.InComparison = value["inComparison"].asInt();
    // Tested for presence so that a missing member leaves the constructor's value in place and
    // does not write 0 over it.
    if (value.isMember("outputCase")) {
        field.postProcessing = static_cast<uint16_t>(value["outputCase"].asInt());
    }
    if (value.isMember("alphabet")) {
        convert(value["alphabet"], field.alphabets());
    }
    convert(value["vocabularies"], field.m_VocList);
    // The font and processing members lie directly in the field's object, so both calls get the
    // same value.
    convert(value, field.m_Font);
    convert(value, field.m_ProcParams);

    bool const emptyToResult = !flag(value, "optional", false) && withEmptyFields;
    // Has to come after the font conversion, which sets the same member from emptyResultOutput;
    // this value replaces it. With withEmptyFields false, only isForSecurity can make it 1.
    field.m_Font.m_emptyFieldToResult = (emptyToResult || flag(value, "isForSecurity", false)) ? 1 : 0;

    if (filter == nullptr) {
        return 0;
    }
    // The mask -1 switches this test off. Otherwise one shared bit is enough: status 2 passes mask
    // 3 but not mask 1.
    if (filter->statusMask != -1 && (field.status & filter->statusMask) == 0) {
        return 1;
    }
    if (filter->documentNumber != -1 && filter->documentNumber != field.docID) {
        return 1;
    }
    // Unlike the two tests above, this one has no value that switches it off: a filter accepts
    // either the MLI entries or the others.
    if (flag(value, "isForMLI", false) != filter->forMLI) {
        return 1;
    }
    return 0;
}

int convert(const Json::Value& value, CFieldFont& font) {
    font.m_layer = value["fontLayer"].asInt();
    font.m_LCID = static_cast<uint16_t>(value["lcid"].asInt());
    font.m_Incline = value["inclined"].asInt();
    font.m_LongSpace = static_cast<uint16_t>(value["longSpaces"].asInt());
    font.m_Type = value["fontType"].asInt();
    font.m_VarHeight = static_cast<uint8_t>(value["varHeight"].asInt());
    font.m_emptyFieldToResult = value["emptyResultOutput"].asBool() ? 1 : 0;
    if (value.isMember("h")) {
        // The height is stored as an integer in billionths, so 250000000 gives 0.25.
        font.m_HeightRel = value["h"].asFloat() / 1e9f;
    } else {
        tagRECTF rect{};
        if (value.isMember("heightRect")) {
            realrect::convert(value["heightRect"], rect);
        }
        // The absolute difference gives a positive height whichever way the vertical axis runs.
        // Without a heightRect the rectangle is zero, and so is the height.
        font.m_HeightRel = std::fabs(rect.top - rect.bottom);
    }
    return 0;
}

int convert(const Json::Value& value, TProcParams& params) {
    params.Orientation = static_cast<float>(value["orientation"].asInt());
    params.mirror = static_cast<uint32_t>(value["mirror"].asInt());
    params.TypeResultColor = static_cast<uint32_t>(value["colorType"].asInt());
    params.Median_Execute = value["medianFilter"].asBool() ? 1 : 0;
    params.Blur_Level = static_cast<uint32_t>(value["blur"].asInt());
    params.Sharpness_Level = static_cast<uint32_t>(value["sharpness"].asInt());
    params.brightness = static_cast<uint32_t>(value["brightness"].asInt());
    params.contrast = static_cast<uint32_t>(value["contrast"].asInt());
    params.RemoveLines = static_cast<uint16_t>(value["linesFilter"].asInt());
    params.AutoSwitchIRtoWHITE = static_cast<uint16_t>(value["autoSwitchIrToWhite"].asInt());
    params.IRtoWHITEThreshold = static_cast<uint16_t>(value["irToWhiteThreshold"].asInt());
    params.Layer = static_cast<uint32_t>(value["layer"].asInt());
    // The record stores the opposite sense of the JSON member: a missing or 0 `negative` gives 1,
    // and 1 gives 0.
    params.Positive = static_cast<uint32_t>(value["negative"].asInt() ^ 1);
    return 0;
}

int convert(const Json::Value& value, TVocList& vocabularies) {
    vocabularies.m_VocCount = 0;
    if (!value.isObject()) {
        return 0;
    }
    // The member names are the vocabulary numbers and their values are not read, so {"12": null}
    // adds 12. Any value other than an object gives an empty list.
    for (const std::string& name : value.getMemberNames()) {
        // Sixteen is the size of the ID list; further names are dropped so that nothing is written
        // past its end.
        if (vocabularies.m_VocCount == 16) {
            break;
        }
        vocabularies.m_VocIDList[vocabularies.m_VocCount++] = common::StringUtils::toInt(name, 10);
    }
    return 0;
}

// Accepts two forms. An array lists alphabets with a type, an active flag and their characters;
// anything else is read as an object whose member names are the type codes as decimal text. Slots
// that the JSON does not mention are not touched.
int convert(const Json::Value& value, CAlphabet* slots) {
    static const int kCodes[4] = {67, 99, 68, 83};
    if (value.isArray()) {
        for (const Json::Value& element : value) {
            if (!element["isActive"].asBool()) {
                continue;
            }
            int const type = element["type"].asInt();
            // The place of the type in kCodes is its slot, so 68 goes to slot 2. An unlisted type
            // gives index 4, which the remainder turns into slot 0.
            int const slot = static_cast<int>(std::find(kCodes, kCodes + 4, type) - kCodes) % 4;
            slots[slot].apName = static_cast<uint32_t>(type);
            slots[slot].add(element["values"].asString());
        }
        return 0;
    }
    static const char* const kFixed[3] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                                          "0123456789"};
    for (int slot = 0; slot < 4; ++slot) {
        std::string const own = value[std::to_string(kCodes[slot])].asString();
        if (own.empty()) {
            continue;
        }
        slots[slot].apName = static_cast<uint32_t>(kCodes[slot]);
        // For the first three slots the text only switches the alphabet on: {"68": "123"} adds all
        // ten digits. The fourth slot has no fixed set and takes the text itself.
        slots[slot].add(slot < 3 ? std::string(kFixed[slot]) : own);
    }
    return 0;
}

int convert(std::string& text, ListSubField& list) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // On a parse error the list keeps its contents, as it is first changed by the overload called
    // below.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        return 1;
    }
    return convert(root["subfields"], list);
}

int convert(const Json::Value& value, ListSubField& list) {
    // Anything but an array counts as no sub-fields and empties the list.
    int const n = value.isArray() ? static_cast<int>(value.size()) : 0;
    list.resize(n);
    for (int i = 0; i < n; ++i) {
        const Json::Value& object = value[i];
        CVisualSubField& record = list[i];
        // resize may hand back records from an earlier use, and members missing from the JSON
        // would otherwise keep their old values.
        record.reset();
        convert(object["vocabularies"], record.vocList);
        if (object.isMember("alphabet")) {
            convert(object["alphabet"], record.alphabets);
        }
        record.fieldType = static_cast<int16_t>(object["fieldType"].asInt());
        record.lcid = static_cast<uint16_t>(object["lcid"].asInt());
        std::string const caption = object["caption"].asString();
        copyField(record.name, caption);
        copyField(record.mask, object["mask"].asString());
        std::string variants = object["enum"].asString();
        // Here the caption decides, and any enum text in the template is replaced by the one
        // blank.
        if (caption == "SPACE") {
            variants = " ";
        }
        // A sub-field without a list of words is read by its mask; an empty word would stand for
        // a variant of length 0 and hide that mask from the catalogue and the field masks.
        if (variants.empty()) {
            continue;
        }
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Collects the words before each bar, and the line after the loop adds the rest. "JAN|FEB"
        // gives two variants, while "JAN|" gives "JAN" and an empty one.
        for (std::size_t bar; (bar = variants.find('|', start)) != std::string::npos; start = bar + 1) {
            parts.push_back(variants.substr(start, bar - start));
        }
        parts.push_back(variants.substr(start));
        record.variantCount = static_cast<int32_t>(parts.size());
        record.variants = new char[parts.size()][256];
        for (std::size_t v = 0; v < parts.size(); ++v) {
            // Each word is cut to fit its 256-byte row, so the length of the template's text
            // cannot overrun the array.
            copyField(record.variants[v], parts[v]);
        }
    }
    return 0;
}

// Writes only in mode 1; in other modes, or without fields, `out` stays as it is and the result is
// still 0.
int convert(CRecognizedTextDoc& doc, Json::Value& out, int mode) {
    if (mode != 1 || doc.count() < 1) {
        return 0;
    }
    for (int i = 0; i < doc.count(); ++i) {
        const CRecognizedTextFieldSDK* field = doc.field(i);
        std::ostringstream key;
        // Type 5, language 7 and Reserved2 0 give the key "5-7|0". Fields that share all three
        // share one member, and the last of them stays.
        key << field->wFieldType << '-' << field->wLCID << '|' << static_cast<int32_t>(field->Reserved2);
        // A std::string must not be built from a null pointer, so a field without text is written
        // as an empty one.
        out[key.str()] = field->Buf_Text != nullptr ? std::string(field->Buf_Text) : std::string();
    }
    return 0;
}

bool PreProcessDoc::IsSuccess(TResultContainerPointersList& list) const {
    // With no wanted types, even an empty list is a success.
    if (successResults.empty()) {
        return true;
    }
    // A list that counts containers but holds none reads as empty.
    if (list.Count == 0 || list.List == nullptr) {
        return false;
    }
    for (eZAVO_ResultType wanted : successResults) {
        bool found = false;
        for (uint32_t i = 0; !found && i < list.Count; ++i) {
            const TResultContainer* c = list.List[i];
            // A container counts only if it has a buffer, so a result type that is merely
            // announced does not satisfy the search.
            found = c != nullptr && c->buffer != nullptr && c->result_type == wanted;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool PreProcessDoc::NeedsResultType(eZAVO_ResultType type) const {
    return std::find(successResults.begin(), successResults.end(), type) != successResults.end();
}

// Compares the document numbers alone; two entries with different wanted result types are still
// equal.
bool PreProcessDoc::operator==(const PreProcessDoc& other) const {
    return docIDs == other.docIDs;
}

}  // namespace jsoncpp

}  // namespace legacycommonlib

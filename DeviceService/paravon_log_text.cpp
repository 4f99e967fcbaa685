// The request line is written from the parsed request, so a member of megabytes costs its length
// only. Reply texts are read only when they are short enough to be shown at all.
#include "DeviceService/paravon_log_text.h"

#include <cctype>
#include <cstddef>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/bounded_parse.h"

namespace paravon {
namespace {

constexpr char kMasked[] = "***";
constexpr char kCommand[] = "command";
constexpr char kResult[] = "result";
// The notification that carries a result's XML: "OnResultReadyXML&<type>&<xml>".
constexpr char kResultReadyXml[] = "OnResultReadyXML&";
// Replies from 513 bytes on are shown by their length whatever they hold, so none is read.
constexpr std::size_t kLongestPlainReply = 512;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Counts the characters a writer puts out, so a value's text length is known without the text.
struct CountingStream {
    using Ch = char;
    // The characters themselves are dropped, so measuring a large object or array needs no buffer
    // for its text.
    void Put(Ch) { ++count; }
    void Flush() {}
    std::size_t count = 0;
};

// The cast to unsigned char comes first because std::tolower is undefined for negative values,
// which bytes above 127 become where char is signed.
char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool equalsNoCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lower(text[i]) != lower(word[i])) {
            return false;
        }
    }
    return true;
}

// The bound adds the word's size to the position instead of subtracting it from the text's size,
// which would wrap round for a text shorter than the word. Such a text ends the loop at once and
// gives false.
bool containsNoCase(std::string_view text, std::string_view word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (equalsNoCase(text.substr(at, word.size()), word)) {
            return true;
        }
    }
    return false;
}

// The view points into the parsed document's memory, so it must not outlive that document.
std::string_view nameOf(const rapidjson::Value& name) {
    return {name.GetString(), name.GetStringLength()};
}

// An array or a bare value counts as a failure even when it is valid JSON: the callers go on to
// look up members, which RapidJSON allows on objects only.
bool parse(rapidjson::Document& document, std::string_view text) {
    return !common::container::json::ParseBounded(document, text.data(), text.size()).IsError() &&
           document.IsObject();
}

std::string stringify(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A string counts its stored bytes, without quotes or escapes. Anything else counts as compact
// JSON, so {"a":1} gives 7.
std::size_t textLength(const rapidjson::Value& value) {
    if (value.IsString()) {
        return value.GetStringLength();
    }
    CountingStream counter;
    rapidjson::Writer<CountingStream> writer(counter);
    value.Accept(writer);
    return counter.count;
}

void writeString(Writer& writer, const std::string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

void writeData(Writer& writer, const rapidjson::Value& value) {
    if (value.IsString() || value.IsObject() || value.IsArray()) {
        writeString(writer, LengthText(textLength(value)));
    } else {
        value.Accept(writer);
    }
}

void writeShown(Writer& writer, const rapidjson::Value& value) {
    if (value.IsObject()) {
        writer.StartObject();
        for (const auto& member : value.GetObject()) {
            writer.Key(member.name.GetString(), member.name.GetStringLength());
            // The name decides before the value is looked at, so a whole object or array under a
            // secret name becomes one mask. Array elements have no name of their own and are
            // checked through the members inside them.
            if (IsSecretName(nameOf(member.name))) {
                writer.String(kMasked);
            } else {
                writeShown(writer, member.value);
            }
        }
        writer.EndObject();
    } else if (value.IsArray()) {
        writer.StartArray();
        for (const auto& element : value.GetArray()) {
            writeShown(writer, element);
        }
        writer.EndArray();
    } else {
        value.Accept(writer);
    }
}

// Names must match exactly, case included. A member that no row names falls back to Data, so a new
// one shows by its length until the table lists it.
MemberLog ruleOf(const CommandLog& rule, std::string_view name) {
    for (const auto& member : rule.members) {
        if (!member.name.empty() && member.name == name) {
            return member.log;
        }
    }
    return MemberLog::Data;
}

}  // namespace

bool IsSecretName(std::string_view name) {
    for (const std::string_view word :
         {"password", "passphrase", "passwd", "secret", "credential", "token"}) {
        if (containsNoCase(name, word)) {
            return true;
        }
    }
    for (const std::string_view code : {"PIN", "PUK", "CAN"}) {
        // The strict size comparison keeps the subtraction from wrapping. The ending is compared
        // with its case, so "cardPIN" matches while "spin" does not; a name as long as the code is
        // left to the case-blind comparison.
        const bool atEnd = name.size() > code.size() && name.substr(name.size() - code.size()) == code;
        if (atEnd || equalsNoCase(name, code)) {
            return true;
        }
    }
    return false;
}

// The request must be a JSON object, as GetObject requires. For each member the steps below run
// from weakest to strongest, a later one overriding what an earlier one chose.
std::string RequestLogText(const rapidjson::Value& request, const CommandLog& rule, MemberLog propertyValue,
                           bool showData) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    for (const auto& member : request.GetObject()) {
        const std::string_view name = nameOf(member.name);
        writer.Key(member.name.GetString(), member.name.GetStringLength());
        MemberLog log = ruleOf(rule, name);
        if (log == MemberLog::ByProperty) {
            log = propertyValue;
        }
        // A "command" that is not a text keeps the form found above, so an object sent in its
        // place is not written out by this exception.
        if (name == kCommand && member.value.IsString()) {
            log = MemberLog::Shown;
        }
        // This check stands last so that a secret name wins over a row that says Shown, and over
        // showData, which is looked at only for the default case below.
        if (IsSecretName(name)) {
            log = MemberLog::Secret;
        }
        switch (log) {
            case MemberLog::Secret:
                writer.String(kMasked);
                break;
            case MemberLog::Shown:
                writeShown(writer, member.value);
                break;
            default:
                if (showData) {
                    // Full logging still goes through writeShown, so secret names nested inside
                    // the value stay masked.
                    writeShown(writer, member.value);
                } else {
                    writeData(writer, member.value);
                }
                break;
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool IsPlainReply(std::string_view reply) {
    if (reply.size() > kLongestPlainReply) {
        return false;
    }
    rapidjson::Document document;
    if (!parse(document, reply)) {
        return false;
    }
    // An empty object passes, as no member speaks against it. {"result":5,"error":"x"} passes too,
    // while {"result":"x"} fails on its text.
    for (const auto& member : document.GetObject()) {
        const std::string_view name = nameOf(member.name);
        const bool error = name == "error" || name == "error code";
        if (!error && !member.value.IsNumber() && !member.value.IsBool() && !member.value.IsNull()) {
            return false;
        }
    }
    return true;
}

std::string MaskedResultText(std::string_view reply) {
    rapidjson::Document document;
    if (!parse(document, reply) || !document.HasMember(kResult)) {
        return std::string();
    }
    // The value is replaced whatever its type. The string refers to the constant without copying
    // it, which holds because kMasked outlives the document.
    document[kResult].SetString(kMasked);
    return stringify(document);
}

ReplyShow ReplyShowOf(const CommandLog& rule, MemberLog propertyValue, bool showData) {
    ReplyShow show = ReplyShow::AsIs;
    switch (rule.reply) {
        case ReplyLog::Data:
            show = ReplyShow::Data;
            break;
        case ReplyLog::ByProperty:
            switch (propertyValue) {
                case MemberLog::Secret:
                    show = ReplyShow::MaskResult;
                    break;
                case MemberLog::Shown:
                    break;
                // Data lands here, and so does a ByProperty left unresolved, which leaves the
                // reply in the more guarded form.
                default:
                    show = ReplyShow::Data;
                    break;
            }
            break;
        case ReplyLog::AsIs:
            break;
    }
    // Full logging lifts Data only. A reply for a setting marked Secret, such as "RFIDPassword",
    // keeps MaskResult.
    return showData && show == ReplyShow::Data ? ReplyShow::AsIs : show;
}

LogShow ReplyForLog(ReplyShow show, std::string_view reply, std::string& replacement) {
    switch (show) {
        case ReplyShow::Data:
            return IsPlainReply(reply) ? LogShow::Text : LogShow::Length;
        case ReplyShow::MaskResult:
            replacement = MaskedResultText(reply);
            // An object without "result", such as an error reply, has nothing to mask and shows as
            // text. The caller's string holds a usable text only when Replacement is returned.
            return replacement.empty() ? LogShow::Text : LogShow::Replacement;
        case ReplyShow::AsIs:
            break;
    }
    return LogShow::Text;
}

std::string NotificationForLog(std::string_view text) {
    constexpr std::string_view prefix = kResultReadyXml;
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return std::string(text);
    }
    // The search starts behind the prefix, which itself ends in '&'. In "OnResultReadyXML&3&<a/>"
    // the prefix takes 17 characters and the separator is found at 18, so the first 19 characters
    // are kept and the length shown is 23 - 18 - 1 = 4.
    const std::size_t xml = text.find('&', prefix.size());
    if (xml == std::string_view::npos) {
        return std::string(text);
    }
    return std::string(text.substr(0, xml + 1)) + LengthText(text.size() - xml - 1);
}

}  // namespace paravon

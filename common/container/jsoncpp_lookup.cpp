// Path lookups and list edits over jsoncpp trees. jsoncpp throws when a value is asked for members
// it cannot have, so every step checks the kind first.
#include "common/container/jsoncpp_lookup.h"

#include <algorithm>

#include "common/strings/string_utils.h"

namespace common::jsoncpp {

namespace {

// An integer number (not a fraction, not a text) equal to `number`.
bool equalsInteger(Json::Value const& value, long long number) {
    // jsoncpp keeps integers in two kinds: a parsed 5 is an intValue, while one built from an
    // unsigned number is a uintValue, so both are compared. A real such as 5.0 matches neither.
    if (value.type() == Json::intValue) {
        return value.asInt64() == number;
    }
    if (value.type() == Json::uintValue) {
        // Without the sign test, -1 would be cast to 18446744073709551615 and could equal that
        // stored number.
        return number >= 0 && value.asUInt64() == static_cast<unsigned long long>(number);
    }
    return false;
}

// Whether the element satisfies every "name=value" condition; `malformed` is set for a condition
// that does not split into exactly two parts.
bool matches(Json::Value const& element, std::vector<std::string> const& conditions, bool& malformed) {
    bool all = true;
    for (std::string const& condition : conditions) {
        std::vector<std::string> const parts = common::StringUtils::Split(condition, '=');
        if (parts.size() != 2) {
            malformed = true;
            return false;
        }
        std::string const& name = parts[0];
        std::string const& wanted = parts[1];
        if (!element.isObject() || !element.isMember(name)) {
            // A failed condition does not end the loop: the later ones are still split, so a
            // malformed one is noticed whatever the element holds.
            all = false;
            continue;
        }
        Json::Value const& member = element[name];
        // With "type=5" both the number 5 and the text "5" hold; "type=05" holds for the number
        // but not for that text.
        const bool holds = wanted == "exist" ||
                           equalsInteger(member, common::StringUtils::toInt(wanted, 10)) ||
                           (member.isString() && member.asString() == wanted);
        all = all && holds;
    }
    return all;
}

}  // namespace

// `current` moves one level down per segment, without copying. On
// {"List":[{"type":1,"name":"a"},{"type":2}]} the path "List|type=1|name" goes to the array, then
// to element 0, then to "a".
Json::Value const& getValue(Json::Value const& root, std::string const& path, bool firstMatch) {
    // The array of several matches belongs to this function until the next such lookup.
    thread_local Json::Value severalMatches;
    Json::Value const& null = Json::Value::nullSingleton();

    std::vector<std::string> const segments = common::StringUtils::Split(path, '|');
    Json::Value const* current = &root;
    for (size_t s = 0; s < segments.size(); ++s) {
        std::string const& segment = segments[s];
        if (!current->isArray()) {
            if (!current->isObject() || !current->isMember(segment)) {
                return null;
            }
            current = &(*current)[segment];
            continue;
        }
        std::vector<std::string> const conditions = common::StringUtils::Split(segment, ',');
        std::vector<Json::ArrayIndex> found;
        // A lone segment without '=' is an index. "0,1" is not a pair of indexes: it goes to the
        // condition branch, where its parts are malformed.
        if (conditions.size() == 1 && conditions[0].find('=') == std::string::npos) {
            if (current->empty()) {
                return null;
            }
            const int index = common::StringUtils::toInt(conditions[0], 10);
            // The negative test comes first because -1 as an ArrayIndex would be a huge unsigned
            // number.
            if (index < 0 || static_cast<Json::ArrayIndex>(index) >= current->size()) {
                return null;
            }
            found.push_back(static_cast<Json::ArrayIndex>(index));
        } else {
            for (Json::ArrayIndex i = 0; i < current->size(); ++i) {
                bool malformed = false;
                const bool match = matches((*current)[i], conditions, malformed);
                if (malformed) {
                    return null;
                }
                if (match) {
                    found.push_back(i);
                    if (firstMatch) {
                        break;
                    }
                }
            }
        }
        if (found.empty()) {
            return null;
        }
        if (firstMatch || found.size() == 1) {
            current = &(*current)[found.front()];
            continue;
        }
        // The walk can follow only one element, so several matches with segments still to come are
        // a miss.
        if (s + 1 != segments.size()) {
            return null;
        }
        severalMatches = Json::Value(Json::arrayValue);
        for (Json::ArrayIndex const i : found) {
            severalMatches.append((*current)[i]);
        }
        return severalMatches;
    }
    return *current;
}

namespace update {

void removeFromStringValue(Json::Value& value, std::vector<int> const& ids, std::string const& separator) {
    // asString throws for arrays and objects, hence the early return. Numbers do have a text form,
    // so a numeric value passes and ends up as text.
    if (ids.empty() || value.isArray() || value.isObject()) {
        return;
    }
    std::vector<int> kept;
    for (std::string const& entry : common::StringUtils::Split(value.asString(), separator)) {
        const int number = common::StringUtils::toInt(entry, 10);
        if (std::find(ids.begin(), ids.end(), number) == ids.end()) {
            kept.push_back(number);
        }
    }
    // With `ids` {2} and separator ",", the text "1,2,03" becomes "1,3".
    value = common::StringUtils::toString(kept, separator);
}

}  // namespace update

}  // namespace common::jsoncpp

namespace common::container::jsoncpp {

Json::Value& getRcFromRcl(Json::Value& list, int resultType, std::string const& member) {
    if (list.isObject() && list.isMember("List") && list["List"].isArray()) {
        for (Json::Value& container : list["List"]) {
            // The isMember test also keeps the list unchanged: operator[] on a non-const object
            // would insert a null "result_type".
            if (!container.isObject() || !container.isMember("result_type")) {
                continue;
            }
            if (!common::jsoncpp::equalsInteger(container["result_type"], resultType)) {
                continue;
            }
            // The result refers into `list`, so edits through it change the list. A container
            // lacking `member` is returned whole.
            if (!member.empty() && container.isMember(member)) {
                return container[member];
            }
            return container;
        }
    }
    thread_local Json::Value missing;
    // Callers get a writable reference and may have filled this value after an earlier miss, so it
    // is cleared each time.
    missing = Json::Value();
    return missing;
}

}  // namespace common::container::jsoncpp

// The code's side of the reference's tables: the command names from the dispatcher's command table,
// the rows of its four property tables with their type, first value and kind, the persisted names,
// and notification texts made by the functions that make the real ones.
#include "DeviceService/reference/reference_tables.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_notifications.h"
#include "common/container/lights.h"
#include "common/container/result_type_names.h"
#include "common/strings/code_names.h"

namespace paravon::reference {
namespace {

std::string code(std::string_view text) {
    return "`" + std::string(text) + "`";
}

std::string valueText(bool value) {
    return value ? "true" : "false";
}

// Without this overload a TriBool would be promoted to int and shown as a number, such as 2 in
// place of null.
std::string valueText(TriBool value) {
    switch (value) {
        case TriBool_False:
            return "false";
        case TriBool_True:
            return "true";
        default:
            return "null";
    }
}

std::string valueText(int value) {
    return std::to_string(value);
}

// The quotes keep an empty text visible in its code span and tell the text "1" from the number 1.
std::string valueText(const std::string& value) {
    return "\"" + value + "\"";
}

// The JSON type a client reads and writes.
template <class T>
const char* typeName() {
    if constexpr (std::is_same_v<T, bool>) {
        return "bool";
    } else if constexpr (std::is_same_v<T, TriBool>) {
        return "bool or null";
    } else if constexpr (std::is_same_v<T, int>) {
        return "int";
    } else {
        return "string";
    }
}

template <std::size_t N>
bool persisted(const std::array<const char*, N>& keys, std::string_view name) {
    // Comparing a string_view with a C string compares the characters, not the pointers.
    return std::any_of(keys.begin(), keys.end(), [name](const char* key) { return name == key; });
}

// A name is looked up only in the key list of its own type. TriBool has no list here, so its
// settings always show "no".
template <class T>
bool isPersisted(std::string_view name) {
    if constexpr (std::is_same_v<T, bool>) {
        return persisted(Paravon::_boolKeys, name);
    } else if constexpr (std::is_same_v<T, int>) {
        return persisted(Paravon::_intKeys, name);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return persisted(Paravon::_stringKeys, name);
    } else {
        return false;
    }
}

using Rows = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The pair's first part is the bare name, kept for sorting because the cells carry markup. The six
// cells must stand in the order of the first six headers of SettingTable. A property with a getter
// shows a dash as its default, since its stored value isn't what a read returns.
template <class T>
void addSettings(const Paravon& dispatcher, Rows& rows) {
    for (const auto& [name, property] : dispatcher.Properties<T>()) {
        const bool live = property.HasGetter();
        rows.push_back({name,
                        {code(name), typeName<T>(), live ? "—" : code(valueText(property.Stored())),
                         isPersisted<T>(name) ? "yes" : "no", property.IsReadOnly() ? "yes" : "no",
                         live ? "live" : "stored"}});
    }
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The number a key holds: decimal digits only, below 2^32.
bool numberOf(const std::string& key, unsigned long& number) {
    // std::stoul alone would also take leading blanks, a sign, or digits followed by other text,
    // such as "12abc". The largest number allowed, 4294967295, has ten digits.
    if (key.empty() || key.size() > 10 || key.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    number = std::stoul(key);
    return number <= 0xFFFFFFFFul;
}

// The rows of a table of codes whose names the code gives; none for a name that is `unknown`.
Table namedCodes(std::vector<std::string> header, std::string (*nameOf)(unsigned long), std::string unknown) {
    Table table{std::move(header), 2, {}, {}};
    // The closure is kept in the table and called after this function has returned, so it holds
    // its own copy of `unknown`.
    table.rowOf = [nameOf, unknown](const std::string& key) -> std::vector<std::string> {
        unsigned long number = 0;
        if (!numberOf(key, number)) {
            return {};
        }
        const std::string name = nameOf(number);
        // Only the beginning is compared, so a marker that goes on, such as "<Unknown 99>", is
        // caught by "<Unknown". The empty row tells MergeTable that the code doesn't know the key.
        if (name.compare(0, unknown.size(), unknown) == 0) {
            return {};
        }
        // The key goes back as it came, so that MergeTable finds the documented row under it
        // again.
        return {key, code(name)};
    };
    return table;
}

// The event name of a notification text: what stands before its first "&".
std::string eventOf(const std::string& text) {
    // A text without "&" is returned whole, because substr accepts npos as its length.
    return text.substr(0, text.find('&'));
}

}  // namespace

Table CommandTable(const Paravon& dispatcher) {
    std::vector<std::string_view> names = dispatcher.CommandNames();
    // Names that differ only in case compare equal, and the stable sort leaves them in the
    // dispatcher's order.
    std::stable_sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) {
        return lowered(std::string(a)) < lowered(std::string(b));
    });
    Table table{{"Command", "What it does"}, 1, {}, {}};
    for (const std::string_view name : names) {
        // For a command "Scan" the cell is "[`Scan`](#scan)". CellKey turns it back into "Scan",
        // so the hand-written cell is found even if the link changes.
        table.rows.push_back({"[" + code(name) + "](#" + HeadingAnchor(std::string(name)) + ")"});
    }
    return table;
}

Table SettingTable(const Paravon& dispatcher) {
    Rows rows;
    addSettings<bool>(dispatcher, rows);
    addSettings<TriBool>(dispatcher, rows);
    addSettings<int>(dispatcher, rows);
    addSettings<std::string>(dispatcher, rows);
    // The rows come grouped by type, so they are sorted together here.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return lowered(a.first) < lowered(b.first); });
    Table table{
        {"Setting", "Type", "Default", "Persisted", "Read-only", "Value", "What it changes"}, 6, {}, {}};
    for (auto& [name, cells] : rows) {
        table.rows.push_back(std::move(cells));
    }
    return table;
}

// The event name is the row's key, so two texts with the same name before "&" would share one
// documented row and its hand-written cell. The numbers passed are part of the example texts:
// changing one makes the reference's copy differ.
Table NotificationTable() {
    // The texts of one scan of a passport page, in the order they come, with the XML cut short.
    const std::string texts[] = {
        *OpticalNotificationText(16, 0),
        kOnProcessingStarted,
        ResultReadyText(3),
        ResultReadyXmlText(3, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>…"),
        ImageReadyText(6, 0),
        *RfidNotificationText(kRfidNotificationForwarded, 100),
        kOnProcessingFinished,
    };
    Table table{{"Notification", "Text", "What it means"}, 2, {}, {}};
    for (const auto& text : texts) {
        table.rows.push_back({code(eventOf(text)), code(text)});
    }
    return table;
}

Table ResultTypeTable() {
    return namedCodes({"Type", "Name", "What it holds"}, common::GetResultTypeName, "<Unknown");
}

Table OpticalNotificationCodeTable() {
    return namedCodes({"Code", "Name", "What the service does"}, common::GetNotificationName, "<Unknown");
}

Table LightTable() {
    return namedCodes(
        {"Light", "Name", "What it is"},
        [](unsigned long light) { return quorvex::light::LightToString(static_cast<eZAVO_Lights>(light)); },
        "<unknown>");
}

}  // namespace paravon::reference

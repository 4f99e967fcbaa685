// The one table of how the service's commands and settings show in log lines: per command, the
// request members that carry document data, those that are secrets and those shown as they are,
// and how its reply shows; per setting, whether its value is a secret or personal data. The
// dispatcher and the addon (which compiles this file in) log by it, so their logs follow one rule.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "DeviceService/paravon_log_text.h"

namespace paravon {

// A command whose log form differs from the defaults.
struct CommandLogRow {
    std::string_view command;
    CommandLog log;
};

// A setting whose value is a secret or personal data.
struct SettingLogRow {
    std::string_view setting;
    MemberLog log;
};

// The command's log column: the defaults (every member Data, the reply as it is) for a command
// the table does not name.
const CommandLog& CommandLogOf(std::string_view command);

// How a value of the setting shows when the table names it; nothing for every other name.
std::optional<MemberLog> SettingLogOf(std::string_view setting);

// The rows themselves, for the checks that each names a command or setting the dispatcher has.
std::span<const CommandLogRow> CommandLogRows();
std::span<const SettingLogRow> SettingLogRows();

}  // namespace paravon

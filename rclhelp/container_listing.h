// A readable inventory of a holder's result containers in the log, for diagnostics: a header line,
// then one line per container with its page, list index, type and a few telling values of images,
// candidates, document positions, format and device records.
#pragma once

namespace common::container {
class RclHolder;
}

namespace common::log {
class provider;
}

namespace rclhelp::debug {

// Lists through a scope logger tagged "rclhelp::printAllContainersType".
void printAllContainersType(common::container::RclHolder const& holder);
// Lists through the given scope logger, ordered by page and then result type. Nothing is built
// while the logger is off.
void printAllContainersType(common::log::provider& log, common::container::RclHolder const& holder);

}  // namespace rclhelp::debug

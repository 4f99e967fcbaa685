// The first stage of a scope logger's line: the caller's format text and the elapsed time put
// into the line pattern. fmt's chrono and wide-character support stay in this file.
#include "common/log/provider.h"

#include <fmt/chrono.h>
#include <fmt/xchar.h>

namespace common::log::details::provider {

void fillPattern(narrow_buffer& out, fmt::string_view pattern, fmt::string_view format,
                 elapsed_time elapsed) {
    out.clear();
    fmt::vformat_to(std::back_inserter(out), pattern, fmt::make_format_args(format, elapsed));
}

void fillPattern(wide_buffer& out, fmt::basic_string_view<wchar_t> pattern,
                 fmt::basic_string_view<wchar_t> format, elapsed_time elapsed) {
    out.clear();
    fmt::vformat_to(std::back_inserter(out), pattern, fmt::make_wformat_args(format, elapsed));
}

}  // namespace common::log::details::provider

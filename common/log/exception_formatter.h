// Lets a log call take an exception as an argument: any std::exception formats as its what()
// text, with the replacement fields of a format text ("{}", "{:>20}"). Included by logger.h, so
// every component that logs sees the same formatter.
#pragma once

#include <exception>
#include <type_traits>

#include <fmt/core.h>

#if FMT_VERSION >= 100000
// fmt 10 and later carry this formatter themselves.
#include <fmt/std.h>
#else
template <class T>
struct fmt::formatter<T, char, std::enable_if_t<std::is_base_of_v<std::exception, T> > >
    : fmt::formatter<fmt::string_view, char> {
    template <class FormatContext>
    auto format(const std::exception& error, FormatContext& ctx) const -> decltype(ctx.out()) {
        return fmt::formatter<fmt::string_view, char>::format(fmt::string_view(error.what()), ctx);
    }
};
#endif

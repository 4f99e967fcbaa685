// Appends the content of one character buffer to another: unchanged between buffers of the same
// element type, UTF-8-encoded (unchecked) from wide to narrow. Works on std::string and on fmt's
// memory buffers, so the logger and the file reader share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <type_traits>

#include <utf8/checked.h>
#include <utf8/unchecked.h>

namespace common::unicode_utils::details {

template <class Source, class Destination>
void convert(const Source& in, Destination& out) {
    using SourceChar = typename Source::value_type;
    using DestinationChar = typename Destination::value_type;
    try {
        if constexpr (std::is_same_v<SourceChar, DestinationChar>) {
            out.reserve(out.size() + in.size());
            out.append(in.data(), in.data() + in.size());
        } else {
            static_assert(sizeof(SourceChar) == 4 && sizeof(DestinationChar) == 1,
                          "convert goes from wide to narrow text only");
            const SourceChar* data = in.data();
            for (std::size_t i = 0, n = in.size(); i < n; ++i) {
                char bytes[4];
                char* end = utf8::unchecked::append(static_cast<std::uint32_t>(data[i]), bytes);
                out.append(bytes, end);
            }
        }
    } catch (const utf8::exception& e) {
        std::throw_with_nested(e);
    } catch (const std::exception& e) {
        std::throw_with_nested(e);
    } catch (...) {
        throw std::logic_error("Failed unicode 'convert()' conversion with unknown exception");
    }
}

}  // namespace common::unicode_utils::details

// Generic split and trim over any string type: `split` drops empty pieces (runs of delimiters count
// as one), `trim` works in place with the white space of a given locale. Kept apart from
// string_utils.h because it needs <locale>.
#pragma once

#include <locale>
#include <string>
#include <vector>

namespace common::string_utils {

namespace details {

// Appends to `out` every maximal run of characters in [first, last) that do not satisfy `pred`.
template <class Iterator, class Predicate, class String>
void split_if_to(Iterator first, Iterator last, Predicate pred, std::vector<String>& out) {
    while (first != last) {
        while (first != last && pred(*first)) {
            ++first;
        }
        Iterator begin = first;
        while (first != last && !pred(*first)) {
            ++first;
        }
        if (begin != first) {
            out.emplace_back(begin, first);
        }
    }
}

}  // namespace details

template <class String>
std::vector<String> split(const String& text, typename String::value_type delimiter) {
    std::vector<String> pieces;
    details::split_if_to(
        text.begin(), text.end(), [delimiter](typename String::value_type c) { return c == delimiter; },
        pieces);
    return pieces;
}

// Erases the trailing run of characters that satisfy `pred`.
template <class String, class Predicate>
String& rtrim_if(String& text, Predicate pred) {
    auto end = text.size();
    while (end > 0 && pred(text[end - 1])) {
        --end;
    }
    text.erase(end);
    return text;
}

template <class String, class Predicate>
String& trim_if(String& text, Predicate pred) {
    rtrim_if(text, pred);
    typename String::size_type begin = 0;
    while (begin < text.size() && pred(text[begin])) {
        ++begin;
    }
    text.erase(0, begin);
    return text;
}

template <class String>
String& trim(String& text, const std::locale& locale) {
    using Char = typename String::value_type;
    const auto& ctype = std::use_facet<std::ctype<Char>>(locale);
    return trim_if(text, [&ctype](Char c) { return ctype.is(std::ctype_base::space, c); });
}

}  // namespace common::string_utils

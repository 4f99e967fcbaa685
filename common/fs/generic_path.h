// `path<char>`: a small lexical path type after the generic grammar (root name, root directory,
// relative part) with Windows-style root names, used where library locations are resolved. Unlike
// Path it resolves joins and folds "." and ".." lexically. Also the working directory and the file of
// the running module, as such paths.
#pragma once

#include <string>

namespace common::fs {

template <class Char>
class path {
public:
    using string_type = std::basic_string<Char>;

    path() = default;
    path(const string_type& text, Char separator = static_cast<Char>('/'));
    path(const Char* text, Char separator = static_cast<Char>('/'));

    // Lexical join: an absolute right side, or one with another root name, replaces this path.
    path& operator/=(const path& other);
    // The path without its last component and the slashes before it; separator "/".
    path parent_path() const;
    // Replaces `text` by its lexical normal form, written with this path's separator.
    void internal_normalize(string_type& text) const;

    const string_type& string() const { return text_; }
    const Char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    Char separator() const { return separator_; }

    // End of the root name ("C:", "//server", "\\?", "\??"); `first` when there is none.
    template <class Iterator>
    static Iterator find_rootName_end(Iterator first, Iterator last);
    // Start of the relative part: the first non-slash behind the root name, or `last`.
    template <class Iterator>
    static Iterator find_relativePath(Iterator first, Iterator last);

private:
    Char separator_ = static_cast<Char>('/');
    string_type text_;
};

template <class Char>
path<Char> operator/(const path<Char>& left, const path<Char>& right);

template <class Char>
template <class Iterator>
Iterator path<Char>::find_rootName_end(Iterator first, Iterator last) {
    const auto isSlash = [](Char c) { return c == static_cast<Char>('/') || c == static_cast<Char>('\\'); };
    const auto n = last - first;
    if (n < 2) {
        return first;
    }
    const Char c0 = first[0];
    const Char c1 = first[1];
    if (((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z')) && c1 == static_cast<Char>(':')) {
        return first + 2;
    }
    if (!isSlash(c0)) {
        return first;
    }
    if (n >= 4 && isSlash(first[3]) && (n == 4 || !isSlash(first[4]))) {
        const Char c2 = first[2];
        if (isSlash(c1) && (c2 == static_cast<Char>('.') || c2 == static_cast<Char>('?'))) {
            return first + 3;  // "\\.\", "\\?\", "//./", "//?/"
        }
        if (c1 == static_cast<Char>('?') && c2 == static_cast<Char>('?')) {
            return first + 3;  // "\??\"
        }
        if (!isSlash(c1)) {
            return first;
        }
    } else if (n == 2 || !isSlash(c1)) {
        return first;
    }
    // A network name: two slashes, then everything up to the next slash.
    if (isSlash(first[2])) {
        return first;
    }
    Iterator end = first + 3;
    while (end != last && !isSlash(*end)) {
        ++end;
    }
    return end;
}

template <class Char>
template <class Iterator>
Iterator path<Char>::find_relativePath(Iterator first, Iterator last) {
    Iterator it = find_rootName_end(first, last);
    while (it != last && (*it == static_cast<Char>('/') || *it == static_cast<Char>('\\'))) {
        ++it;
    }
    return it;
}

extern template class path<char>;
extern template path<char> operator/(const path<char>&, const path<char>&);

namespace utils {

// The working directory; empty when getcwd fails (also for one longer than 8192 bytes).
path<char> current_path();
// The file of the module that holds this code, as the dynamic linker names it; "." when it names none.
path<char> self_path();

namespace details {
path<char> cwd();
path<char> self_path();
}  // namespace details

}  // namespace utils

}  // namespace common::fs

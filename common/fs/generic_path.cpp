// path<char>: lexical join, parent and normal form after the generic path grammar, and the two
// process paths (working directory, file of the running module).
#include "common/fs/generic_path.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

namespace common::fs {

namespace {

// Both slash kinds split a path whatever `separator_` holds; `separator_` decides what is written,
// not what is recognised.
template <class Char>
bool isSlash(Char c) {
    return c == static_cast<Char>('/') || c == static_cast<Char>('\\');
}

// Gives the root name's length as an index, 0 when there is none: "C:x" gives 2, "//srv/x" gives
// 5, "/x" gives 0.
template <class String>
std::size_t rootNameLength(const String& text) {
    using Char = typename String::value_type;
    return static_cast<std::size_t>(path<Char>::find_rootName_end(text.begin(), text.end()) - text.begin());
}

// Begins with a slash, or with a drive letter, ":" and a slash.
template <class String>
bool isAbsoluteText(const String& text) {
    using Char = typename String::value_type;
    if (!text.empty() && isSlash(text[0])) {
        return true;
    }
    // "C:/x" passes here, while "C:x" and a bare "C:" do not. Network names have already passed by
    // their first slash.
    const auto rootEnd = rootNameLength(text);
    return rootEnd == 2 && text[1] == static_cast<Char>(':') && text.size() > 2 && isSlash(text[2]);
}

}  // namespace

template <class Char>
path<Char>::path(const string_type& text, Char separator) : separator_(separator), text_(text) {}

// A null pointer becomes the empty path, because building a string from null is undefined.
template <class Char>
path<Char>::path(const Char* text, Char separator)
    : separator_(separator), text_(text != nullptr ? string_type(text) : string_type()) {}

template <class Char>
path<Char>& path<Char>::operator/=(const path& other) {
    // An absolute right side is taken over whole, its separator included: "a" joined with "/b" is
    // "/b".
    if (isAbsoluteText(other.text_)) {
        *this = other;
        return *this;
    }
    const std::size_t ownRoot = rootNameLength(text_);
    const std::size_t otherRoot = rootNameLength(other.text_);
    // Root names are compared exactly, so "C:a" joined with "D:b" is "D:b", and "c:" differs from
    // "C:".
    if (otherRoot > 0 && other.text_.compare(0, otherRoot, text_, 0, ownRoot) != 0) {
        *this = other;
        return *this;
    }
    if (otherRoot < other.text_.size() && isSlash(other.text_[otherRoot])) {
        text_.resize(ownRoot);
    } else if (text_.size() > ownRoot && !isSlash(text_.back())) {
        // An empty left side or a bare "C:" does not get here, since a separator would turn "C:"
        // and "b" into the absolute "C:/b". An empty right side does: "a" joined with "" is "a/".
        text_.push_back(separator_);
    } else if (text_.size() == ownRoot && ownRoot >= 3) {
        // A bare network name or device prefix needs its root directory before a relative part.
        text_.push_back(static_cast<Char>('/'));
    }
    // The right side's root name is left out because this path already holds the same one: "C:a"
    // and "C:b" give "C:a/b".
    text_.append(other.text_, otherRoot, string_type::npos);
    return *this;
}

template <class Char>
path<Char> operator/(const path<Char>& left, const path<Char>& right) {
    path<Char> joined(left);
    joined /= right;
    return joined;
}

// "a/b" gives "a", "a/b/" gives "a/b", and a lone "a" gives the empty path.
template <class Char>
path<Char> path<Char>::parent_path() const {
    // Neither loop goes below this index, so the root survives: the parent of "/a" is "/", and "/"
    // is its own parent.
    const auto relative =
        static_cast<std::size_t>(find_relativePath(text_.begin(), text_.end()) - text_.begin());
    std::size_t end = text_.size();
    while (end > relative && !isSlash(text_[end - 1])) {
        --end;
    }
    while (end > relative && isSlash(text_[end - 1])) {
        --end;
    }
    return path(text_.substr(0, end), static_cast<Char>('/'));
}

template <class Char>
void path<Char>::internal_normalize(string_type& text) const {
    if (text.empty()) {
        return;
    }
    const Char dot = static_cast<Char>('.');
    const string_type dotDot(2, dot);
    const std::size_t rootEnd = rootNameLength(text);

    // The root name is set apart before the elements are split, so no ".." can cancel it.
    string_type normal = text.substr(0, rootEnd);
    for (auto& c : normal) {
        if (isSlash(c)) {
            c = separator_;
        }
    }

    // Elements of the rest: a run of slashes is one separator (an empty string), any other run a name.
    // "." names go with the separator behind them; a ".." behind a real name cancels that name, the
    // separator between them and the separator behind the "..".
    std::vector<string_type> elements;
    const auto isName = [](const string_type& e) { return !e.empty(); };
    std::size_t i = rootEnd;
    bool dropSeparator = false;
    while (i < text.size()) {
        std::size_t j = i;
        if (isSlash(text[i])) {
            while (j < text.size() && isSlash(text[j])) {
                ++j;
            }
            // Skipping the separator behind a dropped name keeps two separators from meeting:
            // "a/./b" becomes "a/b".
            if (!dropSeparator) {
                elements.emplace_back();
            }
            dropSeparator = false;
            i = j;
            continue;
        }
        while (j < text.size() && !isSlash(text[j])) {
            ++j;
        }
        string_type name = text.substr(i, j - i);
        i = j;
        dropSeparator = false;
        if (name.size() == 1 && name[0] == dot) {
            dropSeparator = true;
        } else if (name == dotDot && elements.size() >= 2 && isName(elements[elements.size() - 2]) &&
                   elements[elements.size() - 2] != dotDot) {
            // For "a/b/../c" the list is "a", separator, "b", separator when ".." arrives. The
            // last two go, the separator behind ".." is skipped, and "c" completes "a/c".
            elements.resize(elements.size() - 2);
            dropSeparator = true;
        } else {
            // A ".." with no real name before it is kept, so "../.." stays as it is.
            elements.push_back(std::move(name));
        }
    }

    // Above the root directory ".." names nothing.
    if (!elements.empty() && !isName(elements.front())) {
        // A leading separator means a root directory. "/../a" loses its ".." together with the
        // separator behind it and becomes "/a"; keeping that separator would give "//a", which
        // reads as a network name.
        std::vector<string_type> kept;
        kept.reserve(elements.size());
        for (std::size_t k = 0; k < elements.size(); ++k) {
            if (elements[k] == dotDot) {
                if (k + 1 < elements.size() && !isName(elements[k + 1])) {
                    ++k;
                }
                continue;
            }
            kept.push_back(std::move(elements[k]));
        }
        elements.swap(kept);
    }
    // A trailing separator is dropped behind a final ".." but kept behind a name: "../" becomes
    // "..", while "a/" stays.
    if (elements.size() >= 2 && !isName(elements.back()) && elements[elements.size() - 2] == dotDot) {
        elements.pop_back();
    }

    for (const auto& element : elements) {
        if (isName(element)) {
            normal += element;
        } else {
            normal.push_back(separator_);
        }
    }
    // Everything may have cancelled out, as in "a/..", and "." keeps the result from being the
    // empty path.
    if (normal.empty()) {
        normal.push_back(dot);
    }
    text.swap(normal);
}

// The member definitions live in this source file and the header declares these instances extern,
// so another character type needs its own instantiation here.
template class path<char>;
template path<char> operator/(const path<char>&, const path<char>&);

namespace utils {

namespace details {

path<char> cwd() {
    // The buffer has one byte more than getcwd is told of, and it starts zeroed.
    char buffer[8193] = {};
    if (::getcwd(buffer, 8192) == nullptr) {
        return path<char>(std::string());
    }
    return path<char>(std::string(buffer));
}

path<char> self_path() {
    // The function's own address tells dladdr which loaded module to look up, so inside a shared
    // library the result is the library, not the program. The name is copied, as the linker owns
    // it.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&details::self_path), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0') {
        return path<char>(std::string(info.dli_fname));
    }
    return path<char>(std::string("."));
}

}  // namespace details

path<char> current_path() {
    return details::cwd();
}

path<char> self_path() {
    return details::self_path();
}

}  // namespace utils

}  // namespace common::fs

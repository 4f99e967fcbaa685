// FilesystemUtils' path texts. NormalizePath is one scan that folds each run of separators into "/",
// which is what its pairwise replace-until-unchanged passes (backslash-slash, slash-backslash,
// double backslash, double slash, then every backslash) amount to; then the ends are trimmed.
#include <algorithm>
#include <locale>
#include <sstream>

#include "common/strings/filesystem_utils.h"
#include "common/strings/string_algorithms.h"
#include "common/strings/string_utils.h"

namespace common {

namespace {

template <class Char>
bool isSeparator(Char c) {
    return c == static_cast<Char>('/') || c == static_cast<Char>('\\');
}

// The folder part of a join: the normalised folder and, unless it already ends with one, a "/". A folder
// of white space only adds no separator, which would make the name absolute.
template <class String>
void writeFolder(std::stringstream& stream, const String& first) {
    if (first.empty()) {
        return;
    }
    const String folder = FilesystemUtils::NormalizePath(first);
    stream << folder;
    if (!folder.empty() && folder.back() != '/') {
        stream << '/';
    }
}

}  // namespace

template <class String>
String FilesystemUtils::NormalizePath(const String& path) {
    using Char = typename String::value_type;
    const Char slash = static_cast<Char>('/');
    String out;
    out.reserve(path.size() + 1);
    for (Char c : path) {
        if (!isSeparator(c)) {
            out.push_back(c);
        } else if (out.empty() || out.back() != slash) {
            out.push_back(slash);
        }
    }
    string_utils::trim(out, std::locale());
    // A network-style root ("//server", "\\server") keeps its two separators.
    if (path.size() >= 3 && path[0] == path[1] && isSeparator(path[0]) && !out.empty()) {
        out.insert(out.begin(), out.front());
    }
    return out;
}

template <class String>
std::stringstream& FilesystemUtils::JoinPathDetail(std::stringstream& stream, const String& first,
                                                   const String& second) {
    writeFolder(stream, first);
    stream << second;
    return stream;
}

template <class String>
std::stringstream& FilesystemUtils::JoinPathDetail(std::stringstream& stream, const String& first,
                                                   const typename String::value_type* second) {
    writeFolder(stream, first);
    return JoinPathDetail(stream, second);
}

std::stringstream& FilesystemUtils::JoinPathDetail(std::stringstream& stream, const char* piece) {
    if (piece != nullptr) {
        stream << piece;
    }
    return stream;
}

template <class String>
String FilesystemUtils::JoinPath(const String& first, const String& second) {
    std::stringstream stream;
    JoinPathDetail(stream, first, second);
    return NormalizePath(stream.str());
}

template <class String>
String FilesystemUtils::JoinPath(const String& first, const typename String::value_type* second) {
    std::stringstream stream;
    JoinPathDetail(stream, first, second);
    return NormalizePath(stream.str());
}

template <class String>
std::vector<String> FilesystemUtils::SplitPath(const String& path) {
    std::vector<String> parts;
    for (auto& part :
         StringUtils::Split(NormalizePath(path), static_cast<typename String::value_type>('/'))) {
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
    }
    return parts;
}

template <class String>
String FilesystemUtils::GetPathFilename(const String& path) {
    const String normalized = NormalizePath(path);
    if (normalized.empty() || normalized.back() == '/') {
        return String();
    }
    return normalized.substr(normalized.rfind('/') + 1);
}

template <class String>
String FilesystemUtils::GetPathBase(const String& path) {
    using Char = typename String::value_type;
    const String name = GetPathFilename(path);
    // The name comes from the trimmed text, so it is cut from the given text without its trailing
    // white space.
    String rest = path;
    const auto& ctype = std::use_facet<std::ctype<Char>>(std::locale());
    string_utils::rtrim_if(rest, [&ctype](Char c) { return ctype.is(std::ctype_base::space, c); });
    rest.resize(rest.size() - std::min(name.size(), rest.size()));
    return NormalizePath(rest);
}

template std::string FilesystemUtils::NormalizePath<std::string>(const std::string&);
template std::string FilesystemUtils::JoinPath<std::string>(const std::string&, const std::string&);
template std::string FilesystemUtils::JoinPath<std::string>(const std::string&, const char*);
template std::stringstream& FilesystemUtils::JoinPathDetail<std::string>(std::stringstream&,
                                                                         const std::string&,
                                                                         const std::string&);
template std::stringstream& FilesystemUtils::JoinPathDetail<std::string>(std::stringstream&,
                                                                         const std::string&, const char*);
template std::vector<std::string> FilesystemUtils::SplitPath<std::string>(const std::string&);
template std::string FilesystemUtils::GetPathFilename<std::string>(const std::string&);
template std::string FilesystemUtils::GetPathBase<std::string>(const std::string&);

}  // namespace common

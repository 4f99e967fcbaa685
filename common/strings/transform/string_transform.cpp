// Rectangle text goes through classic-locale streams, so a process-wide C++ locale with digit
// grouping or a decimal comma cannot change what is written or read.
#include "common/strings/transform/string_transform.h"

#include <array>
#include <locale>
#include <sstream>

namespace common {

namespace {

// The four numbers of the text, or false when fewer than four can be read.
template <class Number>
bool readFour(std::string const& text, std::array<Number, 4>& numbers) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    for (Number& number : numbers) {
        if (!(in >> number)) {
            return false;
        }
        if (in.peek() == ',') {
            in.get();
        }
    }
    return true;
}

template <class Number>
std::string writeFour(Number a, Number b, Number c, Number d) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << a << ',' << b << ',' << c << ',' << d;
    return out.str();
}

}  // namespace

tagRECT StringTransform::toRECT(std::string const& text) {
    std::array<int, 4> v{};
    if (!readFour(text, v)) {
        return tagRECT{};
    }
    return tagRECT{v[0], v[1], v[2], v[3]};
}

tagRECTF StringTransform::toRECTF(std::string const& text) {
    std::array<float, 4> v{};
    if (!readFour(text, v)) {
        return tagRECTF{};
    }
    return tagRECTF{v[0], v[1], v[2], v[3]};
}

cv::Rect_<int> StringTransform::toRect(std::string const& text) {
    tagRECT const rect = toRECT(text);
    return cv::Rect_<int>(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

std::string StringTransform::toString(tagRECT const& rect) {
    return writeFour(rect.left, rect.top, rect.right, rect.bottom);
}

std::string StringTransform::toString(tagRECTF const& rect) {
    return writeFour<double>(rect.left, rect.top, rect.right, rect.bottom);
}

std::string StringTransform::toString(cv::Rect_<int> const& rect) {
    return writeFour(rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

}  // namespace common

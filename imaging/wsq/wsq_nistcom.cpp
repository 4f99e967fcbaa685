// Writing and reading the NIST comment. Readers take lines ending in LF or CR LF and ignore a
// terminating NUL, as files from other writers differ in both.
#include "imaging/wsq/wsq_nistcom.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace wsq {

namespace {

// Formats the image attributes as lines of text and gets the resolution back out of such text. The
// tag that makeNistComment puts first is what isNistComment looks for, and nistCommentPpi gives up
// at once on text without it.
constexpr std::string_view kNistTag = "NIST_COM";

std::string_view trimLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0' || line.back() == ' ')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

std::string makeNistComment(int width, int height, int ppi, float bitrate) {
    // The largest float prints as 39 digits, a point and six decimals, which fits with room to
    // spare; 0.75 gives "0.750000".
    char rate[64];
    std::snprintf(rate, sizeof rate, "%f", static_cast<double>(bitrate));
    const std::vector<std::string> lines = {
        "PIX_WIDTH " + std::to_string(width),
        "PIX_HEIGHT " + std::to_string(height),
        "PIX_DEPTH 8",
        "PPI " + std::to_string(ppi),
        "LOSSY 1",
        "COLORSPACE GRAY",
        "COMPRESSION WSQ",
        std::string("WSQ_BITRATE ") + rate,
    };
    // The first line counts every line, itself included.
    std::string text = std::string(kNistTag) + " " + std::to_string(lines.size() + 1) + "\n";
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

bool isNistComment(std::string_view text) {
    // substr clamps the count, so a text shorter than the tag compares unequal and does not throw.
    return text.substr(0, kNistTag.size()) == kNistTag;
}

int nistCommentPpi(std::string_view text) {
    if (!isNistComment(text)) {
        return -1;
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimLine(text.substr(0, end));
        // The rest is advanced before the line is tested, so the continue below still makes
        // progress.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        constexpr std::string_view kPpi = "PPI ";
        if (line.substr(0, kPpi.size()) != kPpi) {
            continue;
        }
        line.remove_prefix(kPpi.size());
        // from_chars accepts no leading blanks.
        while (!line.empty() && line.front() == ' ') {
            line.remove_prefix(1);
        }
        int ppi = -1;
        const auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), ppi);
        // The number must fill the whole line: "500" gives 500, while "500dpi" or a value too big
        // for int gives -1. The first PPI line decides.
        if (ec != std::errc() || ptr != line.data() + line.size()) {
            return -1;
        }
        return ppi;
    }
    return -1;
}

}  // namespace wsq

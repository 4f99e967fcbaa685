// Log-line escaping as Python's own UTF-8 decoder reads the bytes: an independent judge of which
// bytes form well-formed characters, for the escape functions of the service and of the addon.
// Random texts mix printable ASCII, control bytes, bytes above 0x7F and well-formed and broken
// UTF-8 sequences (overlong forms, surrogates, truncated ones, C1 controls, line separators).
#pragma once

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/tools.h"

namespace paravon_test {

struct LogTextCase {
    std::string text;
    std::string expected;
};

namespace detail {

inline std::string randomLogText(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "a",
        "Z",
        "0",
        " ",
        "\\",
        "\"",
        "<",
        "{",
        "\n",
        "\r",
        "\t",
        std::string(1, '\0'),
        "\x01",
        "\x1b",
        "\x7f",
        "\xc2\x85",
        "\xc2\x9b",
        "\xc2\xa0",
        "\xc3\xa9",
        "\xe2\x80\xa8",
        "\xe2\x80\xa9",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        "\xc0\xaf",
        "\xe0\x80\xaf",
        "\xed\xa0\x80",
        "\xf4\x90\x80\x80",
        "\xf5",
        "\xff",
        "\x80",
        "\xbf",
        "\xe2\x82",
        "\xf0\x9f\x98",
        "\xc2",
    };
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) {
        if (random() % 4 == 0) {
            text += static_cast<char>(byte(random));
        } else {
            text += pieces[pick(random)];
        }
    }
    return text;
}

inline std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

}  // namespace detail

// `count` random texts, each with its log-text form as /usr/bin/python3 writes it; empty when
// Python cannot run.
inline std::vector<LogTextCase> PythonLogTextCases(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<LogTextCase> cases;
    std::string input;
    for (int i = 0; i < count; ++i) {
        cases.push_back({detail::randomLogText(random), ""});
        input += detail::hexOf(cases.back().text) + "\n";
    }
    TempDir dir;
    writeFile(dir.file("texts.hex"), input);
    writeFile(dir.file("oracle.py"), std::string(R"PY(import codecs, sys
# One undecodable byte at a time, the decoder starting afresh after it.
codecs.register_error('logbyte', lambda e: ('\\x%02X' % e.object[e.start], e.start + 1))
def shown(ch):
    c = ord(ch)
    if ch == '\n': return '\\n'
    if ch == '\r': return '\\r'
    if ch == '\t': return '\\t'
    if c < 0x20 or 0x7f <= c <= 0x9f or c in (0x2028, 0x2029): return '\\u%04X' % c
    return ch
for line in open(sys.argv[1]):
    text = bytes.fromhex(line.strip()).decode('utf-8', 'logbyte')
    print(''.join(shown(ch) for ch in text).encode('utf-8').hex())
)PY"));
    const auto result =
        runTool("/usr/bin/python3 '" + dir.file("oracle.py") + "' '" + dir.file("texts.hex") + "'");
    if (!result.ok) {
        return {};
    }
    std::istringstream lines(result.output);
    std::string line;
    for (auto& c : cases) {
        if (!std::getline(lines, line)) {
            return {};
        }
        const auto bytes = fromHex(line);
        c.expected.assign(bytes.begin(), bytes.end());
    }
    return cases;
}

}  // namespace paravon_test

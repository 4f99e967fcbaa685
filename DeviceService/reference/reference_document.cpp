// Reading and writing the program's blocks of the client reference: finding a block by its marker
// lines, splitting Markdown table lines into cells, and writing a table from the code while keeping
// the hand-written cells of each row.
#include "DeviceService/reference/reference_document.h"

#include <cctype>
#include <map>
#include <string_view>

namespace paravon::reference {
namespace {

// Each byte is cast to unsigned char because std::isspace is undefined for negative values, which
// bytes of UTF-8 text become where char is signed. A text of blanks only ends with `first` equal
// to `last` and gives an empty string.
std::string trim(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

// The position of the whole line `line` in `text` from `from` on, or npos.
std::size_t findLine(const std::string& text, const std::string& line, std::size_t from = 0) {
    for (std::size_t at = text.find(line, from); at != std::string::npos; at = text.find(line, at + 1)) {
        // A match counts only when it fills its line: a marker quoted inside a sentence is passed
        // over, and so is one followed by a blank or a carriage return.
        const bool starts = at == 0 || text[at - 1] == '\n';
        const std::size_t after = at + line.size();
        if (starts && (after == text.size() || text[after] == '\n')) {
            return at;
        }
    }
    return std::string::npos;
}

// A newline at the end adds no empty last line: "a\nb\n" gives "a" and "b", while "a\n\nb" keeps
// the empty line between them.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        result.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return result;
}

std::string row(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const auto& cell : cells) {
        line += " " + cell + " |";
    }
    return line + "\n";
}

std::string joined(const std::vector<std::string>& cells) {
    std::string text;
    for (const auto& cell : cells) {
        text += (text.empty() ? "" : " | ") + cell;
    }
    return text;
}

bool isTableLine(const std::string& line) {
    return !line.empty() && line.front() == '|';
}

// Holds for an empty line too, and for a row whose cells are all blank or hyphens, so MergeTable
// asks isTableLine first and then skips such a row like the rule below the header.
bool isRuleLine(const std::string& line) {
    return line.find_first_not_of("|-: ") == std::string::npos;
}

}  // namespace

// `block.begin` is set before the closing line is looked for, so after a false result the block
// may be half filled and must not be used.
bool FindBlock(const std::string& text, const std::string& kind, const std::string& name, Block& block,
               std::vector<std::string>& problems) {
    const std::string open = "<!-- " + kind + ": " + name + " -->";
    const std::string close = "<!-- end: " + name + " -->";
    const std::size_t begin = findLine(text, open);
    if (begin == std::string::npos) {
        problems.push_back(name + ": the reference has no line \"" + open + "\"");
        return false;
    }
    if (findLine(text, open, begin + 1) != std::string::npos) {
        problems.push_back(name + ": the reference has the line \"" + open + "\" twice");
        return false;
    }
    // The 1 steps over the newline. With "<!-- generated: lights -->" (26 characters) at position
    // 0, the content begins at 27; a closing line right there makes an empty block with begin and
    // end both 27. An opening line that ends the text without a newline puts begin past the end,
    // and the test below rejects it.
    block.begin = begin + open.size() + 1;
    const std::size_t end = findLine(text, close, begin);
    if (end == std::string::npos || block.begin > text.size()) {
        problems.push_back(name + ": the reference has no line \"" + close + "\" after \"" + open + "\"");
        return false;
    }
    block.end = end;
    return true;
}

// The link is taken off before the code span because the span stands inside it: "[`scan`](#scan)"
// becomes "`scan`" and then "scan". Text without such markup is only trimmed, so a plain "16" is
// its own key.
std::string CellKey(const std::string& cell) {
    std::string key = trim(cell);
    // [text](target)
    if (!key.empty() && key.front() == '[') {
        const std::size_t close = key.find("](");
        if (close != std::string::npos && key.back() == ')') {
            key = key.substr(1, close - 1);
        }
    }
    if (key.size() >= 2 && key.front() == '`' && key.back() == '`') {
        key = key.substr(1, key.size() - 2);
    }
    return key;
}

std::vector<std::string> TableCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string text = trim(line);
    if (text.empty() || text.front() != '|') {
        return cells;
    }
    std::string cell;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // The backslash stays in the cell, so that row() can write the cell back unchanged;
        // without it the next reading would split the cell in two.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '|') {
            cell += "\\|";
            ++i;
        } else if (text[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += text[i];
        }
    }
    // Text after the last bar is a cell only when it isn't blank, so "| a | b |" and "| a | b"
    // both give two cells. An empty cell closed by its own bar is kept, as in "| a | |".
    if (!trim(cell).empty()) {
        cells.push_back(trim(cell));
    }
    return cells;
}

// Problems are only noted, and the whole table is returned all the same. For a table with fixed
// rows, a documented row whose key the code lacks is left out of the result together with its
// hand-written cells, so a renamed key loses its text when the result is written.
std::string MergeTable(const std::string& name, const Table& table, const std::string& old,
                       std::vector<std::string>& problems) {
    // The rows the reference has now, by key, and its header.
    std::vector<std::string> header;
    std::map<std::string, std::vector<std::string>> documented;
    // The map sorts by key; this list keeps the order of the rows in the reference, which a table
    // with `rowOf` is written in.
    std::vector<std::string> order;
    for (const auto& line : lines(old)) {
        if (!isTableLine(line) || isRuleLine(line)) {
            continue;
        }
        std::vector<std::string> cells = TableCells(line);
        // The first table line is taken as the header whatever it says; the comparison after the
        // loop reports one that differs.
        if (header.empty()) {
            header = cells;
            continue;
        }
        const std::string key = cells.empty() ? std::string() : CellKey(cells.front());
        // On a repeated key the first row stays and the later one's cells are dropped.
        if (!documented.emplace(key, cells).second) {
            problems.push_back(name + ": `" + key + "` stands twice in the reference");
        } else {
            order.push_back(key);
        }
    }
    if (header != table.header) {
        problems.push_back(name + ": the reference's header is \"" + joined(header) +
                           "\", the program writes \"" + joined(table.header) + "\"");
    }

    // The rows the code gives, or those it gives for the reference's keys.
    std::vector<std::vector<std::string>> codeRows = table.rows;
    if (table.rowOf) {
        for (const auto& key : order) {
            std::vector<std::string> cells = table.rowOf(key);
            if (cells.empty()) {
                problems.push_back(name + ": `" + key + "` is in the reference but not in the code");
                cells = documented[key];
                // A row the code doesn't know stays in the reference, unlike in a table with fixed
                // rows. Cutting or padding it to the code's columns lets the loops below treat it
                // like a row from the code: the hand-written cells are added once, and
                // `code[column]` stays in range.
                cells.resize(table.codeColumns);
            }
            codeRows.push_back(std::move(cells));
        }
    }

    std::string text = row(table.header);
    text += row(std::vector<std::string>(table.header.size(), "---"));
    std::map<std::string, bool> inCode;
    for (const auto& code : codeRows) {
        const std::string key = CellKey(code.front());
        inCode[key] = true;
        std::vector<std::string> cells = code;
        const auto found = documented.find(key);
        if (found == documented.end()) {
            problems.push_back(name + ": `" + key + "` is in the code but not in the reference");
        }
        // The cells are appended by position, so a code row must hold exactly `codeColumns` cells,
        // or the hand-written ones land under the wrong header. A documented row that is too short
        // counts as having empty cells.
        for (std::size_t column = table.codeColumns; column < table.header.size(); ++column) {
            const bool has = found != documented.end() && column < found->second.size();
            cells.push_back(has ? found->second[column] : std::string());
            // A row the reference lacks has been reported already, so its blank cells aren't
            // reported one by one.
            if (found != documented.end() && cells.back().empty()) {
                problems.push_back(name + ": `" + key + "` has no text under \"" + table.header[column] +
                                   "\"");
            }
        }
        if (found != documented.end()) {
            for (std::size_t column = 0; column < table.codeColumns; ++column) {
                const std::string has = column < found->second.size() ? found->second[column] : std::string();
                // The cells are compared with their markup: "16" and "`16`" give the same key but
                // still count as a difference. The code's cell is the one written.
                if (has != code[column]) {
                    problems.push_back(name + ": `" + key + "` under \"" + table.header[column] +
                                       "\": the reference says \"" + has + "\", the code \"" + code[column] +
                                       "\"");
                }
            }
        }
        text += row(cells);
    }
    // With `rowOf` each row was made from a key in `order`, and unknown keys were reported there.
    if (!table.rowOf) {
        for (const auto& key : order) {
            if (!inCode.count(key)) {
                problems.push_back(name + ": `" + key + "` is in the reference but no longer in the code");
            }
        }
    }
    return text;
}

// Takes the name without its backticks. Letters are lowered, spaces become hyphens, and other
// punctuation is dropped: "Get Page.Count" gives "get-pagecount".
std::string HeadingAnchor(const std::string& name) {
    std::string anchor;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '_' || c == '-') {
            anchor += static_cast<char>(std::tolower(byte));
        } else if (c == ' ') {
            anchor += '-';
        }
    }
    return anchor;
}

std::vector<std::string> SectionNames(const std::string& text, const std::string& section,
                                      std::vector<std::string>& problems) {
    std::vector<std::string> names;
    Block block;
    if (!FindBlock(text, "checked", section, block, problems)) {
        return names;
    }
    constexpr std::string_view kHeading = "#### `";
    for (const auto& line : lines(text.substr(block.begin, block.end - block.begin))) {
        // The size test asks for at least one character between the backticks. "#### `scan`" has
        // 11 characters, the prefix 6, so 11 - 6 - 1 = 4 are taken: "scan". A blank after the
        // closing backtick makes the line no heading.
        if (line.compare(0, kHeading.size(), kHeading) == 0 && line.size() > kHeading.size() + 1 &&
            line.back() == '`') {
            names.push_back(line.substr(kHeading.size(), line.size() - kHeading.size() - 1));
        }
    }
    return names;
}

}  // namespace paravon::reference

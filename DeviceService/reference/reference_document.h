// The client reference as a Markdown text with blocks that a program writes: tables whose rows the
// code holds (commands, settings, notifications) and copies of files (the minimal client). The
// first columns of such a table come from the code; the columns after them are written by hand
// and kept, row by row, when the table is written again.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace paravon::reference {

// A table as the code gives it: the header of every column, the first `codeColumns` of which the
// code fills. A row's key is its first cell without Markdown (links, code spans). The code gives
// either every row, or, for a list only part of which a client needs (codes, names), the cells of
// the rows the reference picks, by their key: none for a key the code does not know.
struct Table {
    std::vector<std::string> header;
    std::size_t codeColumns = 1;
    std::vector<std::vector<std::string>> rows;
    std::function<std::vector<std::string>(const std::string& key)> rowOf;
};

// The text between "<!-- KIND: NAME -->" and "<!-- end: NAME -->", each on a line of its own. The
// program writes the blocks of kind "generated"; it only reads those of kind "checked".
struct Block {
    std::size_t begin = 0;  // the first byte after the opening line
    std::size_t end = 0;    // the first byte of the closing line
};

// Finds the block; false, with a problem noted, when it is missing, not closed or there twice.
bool FindBlock(const std::string& text, const std::string& kind, const std::string& name, Block& block,
               std::vector<std::string>& problems);

// The key of a cell: the text of a link or code span, without the markup around it.
std::string CellKey(const std::string& cell);

// The cells of a Markdown table line ("| a | b |"); a "\|" stays inside its cell.
std::vector<std::string> TableCells(const std::string& line);

// The block's table written anew from `table`, with the hand-written cells of the rows that `old`
// (the block's present text) has under the same key. Every difference between `old` and the code
// is noted in `problems`, each naming the table and the row: a row of the code that `old` lacks, a
// row of `old` that the code no longer has, a cell of the code that differs, an empty hand-written
// cell, a header that differs.
std::string MergeTable(const std::string& name, const Table& table, const std::string& old,
                       std::vector<std::string>& problems);

// The Markdown anchor of a heading made of one code span, as GitHub forms it.
std::string HeadingAnchor(const std::string& name);

// The names of the level-four headings made of one code span ("#### `NAME`") in the checked block
// `section`, in their order; problems noted as for FindBlock.
std::vector<std::string> SectionNames(const std::string& text, const std::string& section,
                                      std::vector<std::string>& problems);

}  // namespace paravon::reference

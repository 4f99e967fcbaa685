// The program that keeps the client reference true to the code: it writes the reference's tables
// of commands, settings and notifications, and its copies of files, from what the code holds, or
// checks that they are as it would write them.
//   paravon_reference --check REFERENCE.md     lists each difference; exit status 1 when there is one
//   paravon_reference --update REFERENCE.md    writes the blocks anew, keeping the hand-written cells
// A file block ("<!-- generated: file NAME -->") holds the file NAME of the reference's folder in a
// code block. The sections of the checked block "command details" must be the commands' own.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <easylogging++.h>

#include "DeviceService/paravon.h"
#include "DeviceService/reference/reference_document.h"
#include "DeviceService/reference/reference_tables.h"

namespace {

using paravon::reference::Block;
using paravon::reference::FindBlock;
using paravon::reference::Table;

constexpr char kFilePrefix[] = "file ";
// The language of a file's code block, by the file's extension.
const char* languageOf(const std::filesystem::path& file) {
    return file.extension() == ".js" ? "js" : "";
}

bool readFile(const std::filesystem::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The names of the file blocks of the text, in their order.
std::vector<std::string> fileBlocks(const std::string& text) {
    std::vector<std::string> names;
    const std::string open = std::string("<!-- generated: ") + kFilePrefix;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const std::size_t end = text.find(" -->", at);
        if (end != std::string::npos) {
            names.push_back(text.substr(at + open.size(), end - at - open.size()));
        }
    }
    return names;
}

// Replaces the block's content; the later blocks' positions are found again afterwards.
void replaceBlock(std::string& text, const Block& block, const std::string& content) {
    text.replace(block.begin, block.end - block.begin, content);
}

std::string rewrite(const std::string& original, const std::filesystem::path& folder,
                    const Paravon& dispatcher, std::vector<std::string>& problems) {
    std::string text = original;
    const std::pair<std::string, Table> tables[] = {
        {"commands", paravon::reference::CommandTable(dispatcher)},
        {"settings", paravon::reference::SettingTable(dispatcher)},
        {"notifications", paravon::reference::NotificationTable()},
        {"optical notification codes", paravon::reference::OpticalNotificationCodeTable()},
        {"lights", paravon::reference::LightTable()},
        {"result types", paravon::reference::ResultTypeTable()},
    };
    for (const auto& [name, table] : tables) {
        Block block;
        if (FindBlock(text, "generated", name, block, problems)) {
            const std::string old = text.substr(block.begin, block.end - block.begin);
            replaceBlock(text, block, paravon::reference::MergeTable(name, table, old, problems));
        }
    }
    for (const auto& file : fileBlocks(original)) {
        Block block;
        std::string content;
        if (!FindBlock(text, "generated", kFilePrefix + file, block, problems)) {
            continue;
        }
        if (file.find('/') != std::string::npos || !readFile(folder / file, content)) {
            problems.push_back(kFilePrefix + file + ": no such file beside the reference");
            continue;
        }
        if (!content.empty() && content.back() != '\n') {
            content += '\n';
        }
        const std::string code = "```" + std::string(languageOf(file)) + "\n" + content + "```\n";
        if (text.compare(block.begin, block.end - block.begin, code) != 0) {
            problems.push_back(kFilePrefix + file + ": the reference's copy differs from the file");
        }
        replaceBlock(text, block, code);
    }

    // Every command has its section, and every section is a command's.
    const std::vector<std::string_view> commands = dispatcher.CommandNames();
    const std::vector<std::string> sections =
        paravon::reference::SectionNames(text, "command details", problems);
    for (const auto command : commands) {
        if (std::count(sections.begin(), sections.end(), command) != 1) {
            problems.push_back("command details: `" + std::string(command) + "` needs one section \"#### `" +
                               std::string(command) + "`\"");
        }
    }
    for (const auto& section : sections) {
        if (std::find(commands.begin(), commands.end(), section) == commands.end()) {
            problems.push_back("command details: the section `" + section + "` names no command of the code");
        }
    }
    return text;
}

int usage() {
    std::cerr << "usage: paravon_reference --check|--update REFERENCE.md\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    const std::string mode = argv[1];
    if (mode != "--check" && mode != "--update") {
        return usage();
    }
    const std::filesystem::path reference = argv[2];
    std::string original;
    if (!readFile(reference, original)) {
        std::cerr << "paravon_reference: cannot read " << reference << "\n";
        return 2;
    }
    // The dispatcher as the service builds it; nothing is loaded, connected or sent, and its log
    // lines would only come between the program's own.
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::ToStandardOutput, "false");
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::ToFile, "false");
    const Paravon dispatcher("inproc://paravon-reference");

    std::vector<std::string> problems;
    const std::string text = rewrite(original, reference.parent_path(), dispatcher, problems);
    if (mode == "--update" && text != original) {
        std::ofstream out(reference, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << "paravon_reference: cannot write " << reference << "\n";
            return 2;
        }
    }
    for (const auto& problem : problems) {
        std::cout << problem << "\n";
    }
    if (mode == "--check" && problems.empty() && text != original) {
        std::cout << "the reference is not as paravon_reference --update writes it\n";
        return 1;
    }
    return problems.empty() ? 0 : 1;
}

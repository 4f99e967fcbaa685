// Test stand-in of common::resources::getFile over a plain folder.
#include "resource_lookup_fake.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "support/tools.h"

namespace {

std::mutex mutex;  // guards the two below
std::string servedFolder;
std::map<std::string, int> counts;

}  // namespace

namespace paravon_test::resources {

void serveFrom(std::string const& folder) {
    std::lock_guard<std::mutex> const lock(mutex);
    servedFolder = folder;
    counts.clear();
}

int lookups(std::string const& name) {
    std::lock_guard<std::mutex> const lock(mutex);
    auto const found = counts.find(name);
    // Looks the name up with find, because operator[] would add an entry for a name that was never
    // asked for.
    return found == counts.end() ? 0 : found->second;
}

}  // namespace paravon_test::resources

namespace common::resources {

int getFile(const std::string& name, std::string& out) {
    std::string path;
    {
        // The lock covers only the count and the folder name, so the file is read outside it. A
        // lookup is counted even when nothing is served.
        std::lock_guard<std::mutex> const lock(mutex);
        ++counts[name];
        if (!servedFolder.empty()) {
            path = servedFolder + "/" + name;
        }
    }
    // A missing file gives an empty text and still returns 0, so callers must look at the text.
    out.clear();
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) {
        out = paravon_test::readFile(path);
    }
    return 0;
}

}  // namespace common::resources

// Archives and gzip members made by the independent tools (Info-ZIP zip, jar, gzip and Debian's
// Python), generated once per test run into a temporary folder, with Python's reading of each
// as the expected result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/resources/zip_test_support.h"

namespace paravon_test {

// What Python's zipfile reads from one archive, entry by entry in central-directory order.
struct ExpectedArchive {
    std::vector<std::string> names;
    std::vector<std::optional<Bytes>> contents;  // nullopt where Python could not read the entry
    Bytes comment;
};

class ToolFixtures {
public:
    // Built on first use; skipped() tells why the tools could not run.
    static const ToolFixtures& instance();

    const std::string& skipped() const { return skipped_; }
    bool has(const std::string& name) const;
    std::string path(const std::string& name) const;
    Bytes bytes(const std::string& name) const;
    // Python's zipfile reading of an archive.
    ExpectedArchive expectedArchive(const std::string& name) const;
    // zlib.decompress(data, 31) of a gzip file.
    Bytes expectedGzip(const std::string& name) const;

private:
    ToolFixtures();
    TempDir folder_;
    std::string skipped_;
};

}  // namespace paravon_test

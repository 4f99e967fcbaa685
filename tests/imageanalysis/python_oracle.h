// Runs a short numpy/scikit-image script with the system Python and reads back the numbers it
// prints, so image-analysis results can be compared with an independent implementation.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tools.h"

namespace paravon_test {

// The numbers the script printed (white-space separated), after feeding it `input` on stdin.
inline std::vector<double> runPythonNumbers(const std::string& script, const std::string& input = "") {
    TempDir dir;
    writeFile(dir.file("oracle.py"), script);
    writeFile(dir.file("input.txt"), input);
    const CommandResult result =
        runTool("/usr/bin/python3 '" + dir.file("oracle.py") + "' < '" + dir.file("input.txt") + "'");
    EXPECT_TRUE(result.ok) << script;
    std::istringstream in(result.output);
    std::vector<double> numbers;
    for (double value; in >> value;) {
        numbers.push_back(value);
    }
    return numbers;
}

}  // namespace paravon_test

// Environment variables through the C library; no lock is taken, so callers change the environment
// only while no other thread reads it.
#include "common/system/environment.h"

#include <cstdlib>
#include <unistd.h>

#include "common/strings/string_utils.h"

namespace common::system {

// Reads and changes the process's environment and converts values to and from colon-separated
// lists. Lookups by name go through this function, while getAllVars walks the environ array
// itself. Nothing is cached, so each call sees the current environment.
const char* _getenv(const char* name) {
    return secure_getenv(name);
}

std::map<std::string, std::vector<std::string>> Environment::getAllVars() {
    std::map<std::string, std::vector<std::string>> vars;
    if (environ == nullptr) {
        return vars;
    }
    // The array ends with a null pointer. "PATH=/a:/b" is stored as "PATH" with the items "/a" and
    // "/b".
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const auto pieces = StringUtils::Split(std::string(*entry), '=');
        if (pieces.empty()) {
            continue;
        }
        vars[pieces[0]] = pieces.size() > 1 ? StringUtils::Split(pieces[1], ':') : std::vector<std::string>();
    }
    return vars;
}

bool Environment::deleteVar(const std::string& name) {
    // unsetenv also succeeds when the variable does not exist; it fails for an empty name or one
    // that contains "=".
    return unsetenv(name.c_str()) == 0;
}

bool Environment::setVarValue(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool Environment::setVarValues(const std::string& name, const std::vector<std::string>& items) {
    std::string value;
    for (const auto& item : items) {
        value += item;
        value += ':';
    }
    if (!value.empty()) {
        // Drops the colon after the last item: "a", "", "b" become "a::b". A single empty item
        // ends up as the empty value, just like no items.
        value.pop_back();
    }
    return setVarValue(name, value);
}

std::vector<std::string> Environment::getVarValues(const std::string& name) {
    return StringUtils::Split(getVarValuesAsString(name), ':');
}

std::string Environment::getVarValuesAsString(const std::string& name) {
    const char* value = _getenv(name.c_str());
    return value != nullptr ? std::string(value) : std::string();
}

bool Environment::isVarExist(const std::string& name) {
    return _getenv(name.c_str()) != nullptr;
}

bool Environment::getVarValueAsBool(const std::string& name, bool defaultValue) {
    if (!isVarExist(name)) {
        return defaultValue;
    }
    const std::string value = StringUtils::toLower(getVarValuesAsString(name));
    // A variable that is set to anything else, even to nothing, gives false and not
    // `defaultValue`.
    return value == "true" || value == "1";
}

}  // namespace common::system

// Environment variables read with secure_getenv (every variable reads as unset in a set-user-ID
// process), with a colon-separated list form ("a:b::c") and a true/false form.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace common::system {

class Environment {
public:
    // Every variable, its value split at ":"; text behind a second "=" is dropped.
    static std::map<std::string, std::vector<std::string>> getAllVars();
    static bool deleteVar(const std::string& name);
    static bool setVarValue(const std::string& name, const std::string& value);
    // Sets the items joined by ":"; no items set the empty value.
    static bool setVarValues(const std::string& name, const std::vector<std::string>& items);
    // The value split at every ":", empty items kept; empty when unset or empty.
    static std::vector<std::string> getVarValues(const std::string& name);
    // The value, or an empty text when unset.
    static std::string getVarValuesAsString(const std::string& name);
    // True when set, also with an empty value.
    static bool isVarExist(const std::string& name);
    // Unset gives `defaultValue`; otherwise true only for "true" or "1" in any letter case.
    static bool getVarValueAsBool(const std::string& name, bool defaultValue);
};

// secure_getenv: the value, or null.
const char* _getenv(const char* name);

}  // namespace common::system

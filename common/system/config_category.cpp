// The configuration category tree of config_category.h.
#include "common/system/config_category.h"

#include <sstream>
#include <stdexcept>

#include "common/strings/string_utils.h"

namespace common {

namespace {

// Keeps configuration as a tree in which each category owns its sub-categories through unique
// pointers. The Query methods split a path, walk down with find and then read as the Get methods
// do, so both share the same lookups and errors. Internally the lookups pass references into the
// tree; the public getters hand out copies, which later changes to the tree do not affect. Copying
// a category copies the whole tree below it.
constexpr char kNoCategory[] = "ConfigCategory::GetCategory() no such category name";
constexpr char kEmptyCategoryPath[] = "ConfigCategory::QueryCategory() no such category name";
constexpr char kEmptyValuePath[] = "ConfigCategory::QueryCategory() no such value name";
constexpr char kNoValue[] = "ConfigCategory::GetStringValue() no such value name";
constexpr char kNotInt[] = "ConfigCategory::GetIntValue() value is not int";

std::vector<std::string> splitPath(const std::string& path) {
    return StringUtils::Split(path, '/');
}

// Each char becomes one unsigned byte, so a negative char such as -1 reads as 255; no terminator
// is added.
std::vector<unsigned char> bytesOf(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

template <class Map>
std::vector<std::string> namesOf(const Map& map) {
    std::vector<std::string> names;
    names.reserve(map.size());
    for (const auto& entry : map) {
        names.push_back(entry.first);
    }
    return names;
}

// This pair of overloads lets copyCategories read both the stored map of pointers and a caller's
// map of plain categories.
const ConfigCategory& categoryOf(const std::unique_ptr<ConfigCategory>& category) {
    return *category;
}
const ConfigCategory& categoryOf(const ConfigCategory& category) {
    return category;
}

}  // namespace

// Recursive by way of the copy constructor: make_unique copies a category, whose assignment calls
// this function again for the next level down.
template <class Map>
ConfigCategory::category_map ConfigCategory::copyCategories(const Map& map) {
    category_map copies;
    for (const auto& [name, category] : map) {
        copies.emplace(name, std::make_unique<ConfigCategory>(categoryOf(category)));
    }
    return copies;
}

ConfigCategory::ConfigCategory(const ConfigCategory& other) {
    *this = other;
}

ConfigCategory& ConfigCategory::operator=(const ConfigCategory& other) {
    if (this == &other) {
        return *this;
    }
    // Copied aside first, so the source may even lie inside this tree.
    category_map copies = copyCategories(other.categories);
    std::map<std::string, std::string> valueCopies = other.values;
    // Both copies must exist before this line: it destroys the old sub-categories, and `other`
    // with them if it was one. An exception while copying also leaves this category as it was.
    categories = std::move(copies);
    values = std::move(valueCopies);
    return *this;
}

ConfigCategory::~ConfigCategory() = default;

void ConfigCategory::Clear() {
    categories.clear();
    values.clear();
}

// Looks at this level only, so a category that holds nothing but an empty sub-category is not
// empty.
bool ConfigCategory::IsEmpty() const {
    return values.empty() && categories.empty();
}

// Follows the first `pieces` names of `path`, which must have at least that many; with 0 it
// returns this category itself. The reference points into the tree and ends with the category it
// names.
const ConfigCategory& ConfigCategory::find(const std::vector<std::string>& path, std::size_t pieces) const {
    const ConfigCategory* current = this;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto found = current->categories.find(path[i]);
        if (found == current->categories.end()) {
            throw std::invalid_argument(kNoCategory);
        }
        current = found->second.get();
    }
    return *current;
}

ConfigCategory ConfigCategory::GetCategory(const std::string& name) const {
    return find({name}, 1);
}

ConfigCategory ConfigCategory::QueryCategory(const std::string& path) const {
    const auto pieces = splitPath(path);
    // Without this check, find would take zero steps and the result would be a copy of this whole
    // category.
    if (pieces.empty()) {
        throw std::invalid_argument(kEmptyCategoryPath);
    }
    return find(pieces, pieces.size());
}

const std::string& ConfigCategory::value(const std::string& name) const {
    const auto found = values.find(name);
    if (found == values.end()) {
        throw std::invalid_argument(kNoValue);
    }
    return found->second;
}

const std::string& ConfigCategory::queryValue(const std::string& path) const {
    const auto pieces = splitPath(path);
    // This has to come before the use of size() - 1 and back() below, which an empty list does not
    // allow.
    if (pieces.empty()) {
        throw std::invalid_argument(kEmptyValuePath);
    }
    if (pieces.size() == 1) {
        // The category path before the value name is empty.
        throw std::invalid_argument(kEmptyCategoryPath);
    }
    // For "a/b/c", find walks "a" and "b" and stops there, then "c" is looked up among the values
    // of "b".
    return find(pieces, pieces.size() - 1).value(pieces.back());
}

std::string ConfigCategory::GetStringValue(const std::string& name) const {
    return value(name);
}

std::string ConfigCategory::QueryStringValue(const std::string& path) const {
    return queryValue(path);
}

int ConfigCategory::GetIntValue(const std::string& name) const {
    return GetIntValueInternal(value(name));
}

int ConfigCategory::QueryIntValue(const std::string& path) const {
    return GetIntValueInternal(queryValue(path));
}

std::vector<unsigned char> ConfigCategory::GetBinValue(const std::string& name) const {
    return bytesOf(value(name));
}

std::vector<unsigned char> ConfigCategory::QueryBinValue(const std::string& path) const {
    return bytesOf(queryValue(path));
}

int ConfigCategory::GetIntValueInternal(const std::string& text) const {
    std::istringstream stream(text);
    int number = 0;
    // Reading stops at the first character that cannot continue the number, so "42abc" gives 42.
    // Empty text, "abc" and a number too large for int all fail.
    if (!(stream >> number)) {
        // std::invalid_argument derives from std::logic_error, so a caller that tells a missing
        // name from a bad number must catch the former first.
        throw std::logic_error(kNotInt);
    }
    return number;
}

std::vector<std::string> ConfigCategory::GetValuesNames() const {
    return namesOf(values);
}

std::vector<std::string> ConfigCategory::GetCategoriesNames() const {
    return namesOf(categories);
}

bool ConfigCategory::HasValueName(const std::string& name) const {
    return values.count(name) != 0;
}

bool ConfigCategory::HasCategoryName(const std::string& name) const {
    return categories.count(name) != 0;
}

void ConfigCategory::AddValue(const std::string& name, const std::string& text) {
    values[name] = text;
}

void ConfigCategory::AddCategory(const std::string& name, const ConfigCategory& category) {
    // The copy is finished before the map changes, so `category` may be this category or the very
    // sub-category being replaced.
    auto copy = std::make_unique<ConfigCategory>(category);
    categories[name] = std::move(copy);
}

void SetValues(ConfigCategory& category, const std::map<std::string, std::string>& values) {
    category.values = values;
}

void SetCategories(ConfigCategory& category, const std::map<std::string, ConfigCategory>& categories) {
    // The copies are complete before the old sub-categories are released.
    category.categories = ConfigCategory::copyCategories(categories);
}

}  // namespace common

// A tree of named configuration values: a category holds text values and sub-categories by name,
// both addressable by "/"-separated paths. Values read as text, as an int or as raw bytes. Lookups
// of missing names throw std::invalid_argument; a text that is no int throws std::logic_error.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace common {

class ConfigCategory {
public:
    ConfigCategory() = default;
    // Deep copies: a category never shares a sub-category with another.
    ConfigCategory(const ConfigCategory& other);
    ConfigCategory& operator=(const ConfigCategory& other);
    ~ConfigCategory();

    // Releases every sub-category and empties both maps.
    void Clear();
    bool IsEmpty() const;

    // A copy of the direct sub-category `name`.
    ConfigCategory GetCategory(const std::string& name) const;
    // A copy of the sub-category at `path`, one name per level ("a/b").
    ConfigCategory QueryCategory(const std::string& path) const;

    std::string GetStringValue(const std::string& name) const;
    // The last piece of `path` names a value of the category the other pieces lead to; a path
    // of one name fails, since the category's own values are read with GetStringValue.
    std::string QueryStringValue(const std::string& path) const;
    int GetIntValue(const std::string& name) const;
    int QueryIntValue(const std::string& path) const;
    std::vector<unsigned char> GetBinValue(const std::string& name) const;
    std::vector<unsigned char> QueryBinValue(const std::string& path) const;
    // The leading decimal int of `text` after white space, as an input stream reads it.
    int GetIntValueInternal(const std::string& text) const;

    // In byte-wise name order.
    std::vector<std::string> GetValuesNames() const;
    std::vector<std::string> GetCategoriesNames() const;
    bool HasValueName(const std::string& name) const;
    bool HasCategoryName(const std::string& name) const;

    // Adds the value or replaces its text.
    void AddValue(const std::string& name, const std::string& text);
    // Stores a deep copy of `category`, replacing a sub-category of that name.
    void AddCategory(const std::string& name, const ConfigCategory& category);

    friend void SetValues(ConfigCategory& category, const std::map<std::string, std::string>& values);
    friend void SetCategories(ConfigCategory& category,
                              const std::map<std::string, ConfigCategory>& categories);

private:
    using category_map = std::map<std::string, std::unique_ptr<ConfigCategory>>;

    // Deep copies of the categories of `map` (of pointers or of categories) under their names.
    template <class Map>
    static category_map copyCategories(const Map& map);
    // The category at the end of `path`; throws when a piece names no sub-category.
    const ConfigCategory& find(const std::vector<std::string>& path, std::size_t pieces) const;
    const std::string& value(const std::string& name) const;
    const std::string& queryValue(const std::string& path) const;

    std::map<std::string, std::string> values;
    category_map categories;
};

// Replaces all values of `category` by `values`; sub-categories stay.
void SetValues(ConfigCategory& category, const std::map<std::string, std::string>& values);
// Replaces all sub-categories of `category` by copies of `categories`; values stay.
void SetCategories(ConfigCategory& category, const std::map<std::string, ConfigCategory>& categories);

}  // namespace common

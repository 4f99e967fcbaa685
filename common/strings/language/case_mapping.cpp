// Case and classes go through the C library's _l functions with one locale object per locale
// name, made on first use and kept for the life of the process. Switching the process-wide
// LC_CTYPE instead would race with every other thread's locale-dependent calls.
#include "common/strings/language/case_mapping.h"

#include <locale.h>
#include <wctype.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/strings/language/language_tables.h"

namespace common::unicode_convert {

namespace {

constexpr int kVietnamese = 1066;

// Character-type locale objects by name; a name the C library does not know, and the empty name,
// give the environment's locale.
class LocaleCache {
public:
    ~LocaleCache() {
        for (locale_t locale : owned_) {
            freelocale(locale);
        }
        if (environment_ != nullptr) {
            freelocale(environment_);
        }
    }

    locale_t get(std::string const& name) {
        if (name.empty()) {
            // No language table, or no entry: asked once per character by text-heavy callers, so
            // it takes no lock.
            return environment();
        }
        std::lock_guard<std::mutex> const lock(mutex_);
        auto const found = byName_.find(name);
        if (found != byName_.end()) {
            return found->second;
        }
        locale_t locale = make(name.c_str());
        if (locale == nullptr) {
            locale = environment();
        }
        byName_.emplace(name, locale);
        return locale;
    }

private:
    locale_t make(char const* name) {
        locale_t const locale = newlocale(LC_CTYPE_MASK, name, nullptr);
        if (locale != nullptr) {
            owned_.push_back(locale);
        }
        return locale;
    }

    // What setlocale(LC_CTYPE, "") would select; the C locale when the environment names none
    // that is installed, as setlocale would then leave the process's starting locale. Made once.
    locale_t environment() {
        std::call_once(environmentMade_, [this] {
            environment_ = newlocale(LC_CTYPE_MASK, "", nullptr);
            if (environment_ == nullptr) {
                environment_ = newlocale(LC_CTYPE_MASK, "C", nullptr);
            }
        });
        return environment_;
    }

    std::mutex mutex_;  // guards byName_ and owned_
    std::map<std::string, locale_t> byName_;
    std::vector<locale_t> owned_;
    std::once_flag environmentMade_;
    locale_t environment_ = nullptr;  // set once, under environmentMade_
};

locale_t languageLocale(int lcid) {
    static LocaleCache cache;
    return cache.get(unicodeconvert::getLanguageName(lcid));
}

wchar_t upper(wchar_t ch, int lcid, locale_t locale) {
    if (lcid == kVietnamese && ch == 0x00EC) {
        return 0x00CC;
    }
    return static_cast<wchar_t>(towupper_l(static_cast<wint_t>(ch), locale));
}

wchar_t lower(wchar_t ch, locale_t locale) {
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(ch), locale));
}

// Each character through `map` under the language's locale, looked up once for the text.
template <class Map>
std::wstring mapText(std::wstring const& text, int lcid, Map map) {
    std::wstring out(text.size(), L'\0');
    if (text.empty()) {
        return out;
    }
    locale_t const locale = languageLocale(lcid);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[i] = map(text[i], locale);
    }
    return out;
}

bool isUpperIn(wchar_t ch, locale_t locale) {
    return iswupper_l(static_cast<wint_t>(ch), locale) != 0;
}

}  // namespace

wchar_t toUpper(wchar_t ch, int lcid) {
    if (lcid == kVietnamese && ch == 0x00EC) {
        return 0x00CC;
    }
    return upper(ch, lcid, languageLocale(lcid));
}

std::wstring toUpper(std::wstring const& text, int lcid) {
    return mapText(text, lcid, [lcid](wchar_t ch, locale_t locale) { return upper(ch, lcid, locale); });
}

wchar_t toLower(wchar_t ch, int lcid) {
    return lower(ch, languageLocale(lcid));
}

std::wstring toLower(std::wstring const& text, int lcid) {
    return mapText(text, lcid, lower);
}

bool isUpper(wchar_t ch, int lcid) {
    return isUpperIn(ch, languageLocale(lcid));
}

bool isLower(wchar_t ch, int lcid) {
    return iswlower_l(static_cast<wint_t>(ch), languageLocale(lcid)) != 0;
}

bool isAlpha(wchar_t ch, int lcid) {
    locale_t const locale = languageLocale(lcid);
    return isUpperIn(ch, locale) || iswlower_l(static_cast<wint_t>(ch), locale) != 0;
}

bool isUpperStr(std::wstring const& text, int lcid, std::wstring const& allowed) {
    if (text.empty()) {
        return true;
    }
    locale_t const locale = languageLocale(lcid);
    for (wchar_t const ch : text) {
        if (!isUpperIn(ch, locale) && allowed.find(ch) == std::wstring::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace common::unicode_convert

// The face-text scanner of bank cards: each recognised line is read character by character into
// tokens of digits, slashes and letters, and a token is judged when it ends (at a space, the 16th
// digit or the end of the line) by how many digits it holds.
#include "common/document/bank_card_parser.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/strings/string_utils.h"

namespace common::bankcardmonoside {

namespace {

using Fields = std::map<eVisualFieldType, std::wstring>;

bool isDigit(wchar_t c) {
    // Only the ten ASCII digits: a character whose low byte merely looks like a digit (Cyrillic
    // "а" is U+0430) is a letter of some other script, not part of a number.
    return c >= L'0' && c <= L'9' && StringUtils::isdigit(static_cast<char>(c));
}

// ASCII letters only. The scanner drops whatever is neither letter, digit, slash nor space, so "J.
// SMITH" is read as "J SMITH".
bool isLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// True for whatever toUpper leaves unchanged, so characters without case count as upper too.
bool isUpper(wchar_t c) {
    return StringUtils::toUpper(c) == c;
}

// Every word starts with a character that is not lower case.
bool wordsStartUpper(const std::wstring& name) {
    for (size_t i = 0; i < name.size(); ++i) {
        if ((i == 0 || name[i - 1] == L' ') && !isUpper(name[i])) {
            return false;
        }
    }
    return true;
}

// Rounded down. "John Smith" scores 30, since J, the space and S count among ten characters, and
// "JOHN SMITH" scores 100. The early return avoids dividing by zero.
int upperPercent(const std::wstring& name) {
    if (name.empty()) {
        return 0;
    }
    auto const upper = std::count_if(name.begin(), name.end(), isUpper);
    return static_cast<int>(100 * upper / static_cast<long>(name.size()));
}

// An existing value stays: the first find wins, and so does an entry the caller's map already
// held.
void insertFirst(Fields& fields, eVisualFieldType key, const std::wstring& value) {
    fields.emplace(key, value);
}

// Scans one line and is then spent. It keeps references to the line and the fields, so both must
// outlive it. digits_ counts digits seen, not characters in token_, and the two can differ once a
// slash or letters come in.
class LineScanner {
public:
    LineScanner(const std::wstring& line, Fields& fields) : line_(line), n_(line.size()), fields_(fields) {}

    void run() {
        for (i_ = 0; i_ < n_; ++i_) {
            wchar_t const c = line_[i_];
            classify(c);
            // A sixteenth digit ends the token at once, without waiting for a space. A slashed
            // date is likewise tried as soon as its fourth digit arrives.
            bool const ends = c == L' ' || digits_ == 16 || i_ == n_ - 1;
            if (ends) {
                judge(c);
            } else if (slash_ && digits_ == 4) {
                slashedDate();
            }
        }
    }

private:
    void classify(wchar_t c) {
        if (isDigit(c)) {
            // A digit after letters starts afresh, so in "VALID THRU 12/25" the words are thrown
            // away before the date is read.
            if (letters_) {
                token_.clear();
                letters_ = false;
                slash_ = false;
                digits_ = 0;
            }
            token_ += c;
            // Needs two digits before the slash and at least two characters behind it. Just the
            // last two characters before it are kept, as the month, while digits_ keeps its full
            // count.
            ++digits_;
        } else if (c == L'/' && digits_ >= 2 && i_ + 2 < n_) {
            token_.erase(std::remove(token_.begin(), token_.end(), L' '), token_.end());
            token_ = token_.size() >= 2 ? token_.substr(token_.size() - 2) : std::wstring();
            token_ += L'/';
            slash_ = true;
        } else if (isLetter(c)) {
            token_ += c;
            letters_ = true;
        }
    }

    void judge(wchar_t c) {
        switch (digits_) {
            case 4:
                if (slash_) {
                    // Four digits with at least 11 characters still to come may be the first group
                    // of a card number, so they are kept and the scan goes on. In "1225" alone
                    // nothing follows, and it is tried as a date.
                    slashedDate();
                } else if (i_ + 11 < n_) {
                    nameStep();
                } else {
                    dateCheck();
                }
                break;
            case 3:
                // The size test rules out tokens with letters or a slash in them. Three digits
                // before a space count as the code just near the end of the line; earlier they may
                // begin a longer number.
                if (token_.size() == 3 && (c != L' ' || i_ + 12 >= n_)) {
                    insertFirst(fields_, kCardCode, token_);
                    token_.clear();
                    digits_ = 0;
                } else {
                    nameStep();
                }
                break;
            case 15:
            case 16:
                cardNumber();
                break;
            default:
                nameStep();
                break;
        }
    }

    void cardNumber() {
        // Positions run from back to front, so an inserted space does not shift those still to
        // come. Fifteen digits become 4-6-5: "123456789012345" turns into "1234 567890 12345". The
        // min keeps insert from throwing when the token is shorter than digits_ suggests.
        std::array<size_t, 3> const groups16{12, 8, 4};
        std::array<size_t, 2> const groups15{10, 4};
        if (digits_ == 16) {
            for (size_t at : groups16) {
                token_.insert(std::min(at, token_.size()), 1, L' ');
            }
        } else {
            for (size_t at : groups15) {
                token_.insert(std::min(at, token_.size()), 1, L' ');
            }
        }
        insertFirst(fields_, kCardNumber, token_);
        token_.clear();
        digits_ = 0;
    }

    void slashedDate() {
        // Five characters are a full MM/YY. "123/4" also reaches four digits but leaves "23/4",
        // which is tried as a date just when the line is nearly over.
        if (token_.size() == 5) {
            dateCheck();
        } else if (i_ + 11 < n_) {
            nameStep();
        } else {
            dateCheck();
        }
    }

    // A four-digit year right behind "MM/20": the two digits after the century are the year.
    bool takeFourDigitYear() {
        // For "12/2027" the token is "12/20" at this point and becomes "12/27". i_ then moves past
        // the two digits so that they don't start a new token. A further digit behind them means
        // this is no year, and the token stays.
        if (!slash_ || token_.size() != 5 || token_.compare(3, 2, L"20") != 0 || i_ + 2 >= n_) {
            return false;
        }
        if (!isDigit(line_[i_ + 1]) || !isDigit(line_[i_ + 2]) || (i_ + 3 < n_ && isDigit(line_[i_ + 3]))) {
            return false;
        }
        token_.replace(3, 2, line_.substr(i_ + 1, 2));
        i_ += 2;
        return true;
    }

    void dateCheck() {
        int const month = StringUtils::toInt(token_.substr(0, 2), 10);
        // On an impossible month the token and its count are kept, so the digits can still grow
        // into a card number.
        if (month < 1 || month > 12) {
            return;
        }
        if (!slash_) {
            token_.insert(std::min<size_t>(2, token_.size()), 1, L'/');
        } else {
            takeFourDigitYear();
        }
        insertFirst(fields_, kValidThru, token_);
        token_.clear();
        slash_ = false;
        digits_ = 0;
    }

    void nameStep() {
        // Digits alone pass through untouched. This is how the groups of "1234 5678 ..." add up
        // across spaces until 15 or 16 are reached.
        if (!letters_) {
            return;
        }
        // A name is settled at the line's last character; until then a space is added and the next
        // word follows.
        if (i_ + 1 < n_) {
            token_ += L' ';
            return;
        }
        auto const current = fields_.find(kHolderName);
        if (current == fields_.end()) {
            if (token_.size() >= 4) {
                fields_.emplace(kHolderName, token_);
            }
            return;
        }
        // A later line replaces the name if its words alone all start in upper case or if its
        // share of upper case is higher. On a tie the earlier name stays.
        bool const betterCase = wordsStartUpper(token_) && !wordsStartUpper(current->second);
        if (betterCase || upperPercent(token_) > upperPercent(current->second)) {
            current->second = token_;
        }
    }

    const std::wstring& line_;
    size_t const n_;
    Fields& fields_;
    size_t i_ = 0;
    std::wstring token_;
    int digits_ = 0;
    bool letters_ = false;
    bool slash_ = false;
};

struct Prefix {
    wchar_t const* prefix;
    wchar_t const* system;
};

// Prefixes are unique, so row order does not matter. The array size must match the number of rows:
// a spare element would hold a null prefix, which lookup would then compare with.
constexpr std::array<Prefix, 23> kPaymentSystems{{
    {L"2", L"MIR"},
    {L"30", L"Diners Club"},
    {L"36", L"Diners Club"},
    {L"38", L"Diners Club"},
    {L"31", L"JCB International"},
    {L"35", L"JCB International"},
    {L"34", L"American Express"},
    {L"37", L"American Express"},
    {L"4", L"VISA"},
    {L"50", L"Maestro"},
    {L"56", L"Maestro"},
    {L"57", L"Maestro"},
    {L"58", L"Maestro"},
    {L"63", L"Maestro"},
    {L"67", L"Maestro"},
    {L"51", L"Master Card"},
    {L"52", L"Master Card"},
    {L"53", L"Master Card"},
    {L"54", L"Master Card"},
    {L"55", L"Master Card"},
    {L"60", L"Discover"},
    {L"62", L"China UnionPay"},
    {L"7", L"UEK"},
}};

std::wstring lookup(const std::wstring& prefix) {
    for (auto const& entry : kPaymentSystems) {
        if (prefix == entry.prefix) {
            return entry.system;
        }
    }
    return {};
}

// The 2-series of Master Card (2221 to 2720) lies inside the one-digit "2" row of MIR.
bool isMasterCardTwoSeries(const std::wstring& number) {
    // Takes the number with or without group spaces, as the first group is four digits long.
    // "2200" falls below the range and is left to the table.
    if (number.size() < 4 || !std::all_of(number.begin(), number.begin() + 4, isDigit)) {
        return false;
    }
    int const prefix = StringUtils::toInt(number.substr(0, 4), 10);
    return prefix >= 2221 && prefix <= 2720;
}

}  // namespace

int parseCardData(const std::wstring& text, std::map<eVisualFieldType, std::wstring>& fields) {
    // Each line gets a new scanner, so a number split over two lines is not joined; the fields are
    // shared by all lines.
    for (auto const& line : StringUtils::Split(text, std::wstring(L"^"))) {
        if (!line.empty()) {
            LineScanner(line, fields).run();
        }
    }
    return 0;
}

void composeFullResult(const std::map<eVisualFieldType, std::wstring>& fields, std::wstring& out) {
    out.clear();
    // Values come out in order of field type, not in the order they were read.
    for (auto const& [type, value] : fields) {
        out += value;
        out += L'^';
    }
    if (!out.empty()) {
        out.pop_back();
    }
}

std::wstring getPaymentSystem(const std::wstring& number) {
    // Must come before the table, whose "2" row would claim these numbers. After that two digits
    // are tried before one: "41" has no row, so "4" decides. An unknown or empty number gives an
    // empty name.
    if (isMasterCardTwoSeries(number)) {
        return L"Master Card";
    }
    std::wstring system = lookup(number.substr(0, std::min<size_t>(2, number.size())));
    if (system.empty() && !number.empty()) {
        system = lookup(number.substr(0, 1));
    }
    return system;
}

}  // namespace common::bankcardmonoside

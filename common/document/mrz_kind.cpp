// MRZ kind and position rules over the MRZ text and detector results. The MRZ-lines field is
// looked up here by its whole type word, so a field that carries a language is not taken.
#include "common/document/mrz_kind.h"

#include <cstring>
#include <locale>

#include "common/container/records_text.h"
#include "rclhelp/container_list.h"

namespace MRZAnalyze {

namespace {

// The answers come straight from the page's container list: private helpers take the first text or
// detector container, view its buffer as the matching record and pick a field by its type, and the
// public functions test what was found. Nothing is cached between calls. A missing container or
// field becomes an empty string, zero or false, except in isCorrectMrz, which then answers true.
constexpr int kMrzText = 3;
constexpr int kMrzDetector = 87;
constexpr int32_t kMrzLinesField = 51;
constexpr int32_t kDocumentNumberField = 2;
constexpr uint32_t kVisaDocumentType = 29;
constexpr int kOneLineID1 = 1000;

TDocVisualExtendedInfo* mrzText(TResultContainerList& list) {
    TResultContainer const* const container = rclhelp::findFirstContainer(list, kMrzText);
    // The cast rests on the result type alone. The caller gets the container's own buffer, not a
    // copy.
    return container != nullptr ? static_cast<TDocVisualExtendedInfo*>(container->buffer) : nullptr;
}

// Accepts null so that it can be chained onto mrzText; with duplicate fields the first one wins.
TDocVisualExtendedField* fieldOf(TDocVisualExtendedInfo* text, int32_t type) {
    if (text == nullptr || text->pArrayFields == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < text->nFields; ++i) {
        if (text->pArrayFields[i].FieldType == type) {
            return &text->pArrayFields[i];
        }
    }
    return nullptr;
}

// The field's text up to its length or its first NUL, whichever comes first.
std::string textOf(TDocVisualExtendedField const& field) {
    if (field.Buf_Text == nullptr || field.Buf_Length <= 0) {
        return {};
    }
    auto const length = static_cast<size_t>(field.Buf_Length);
    // The bounded scan never reads past the stated length when there is no NUL: length 44 with a
    // NUL at index 30 gives 30 characters.
    return std::string(field.Buf_Text, strnlen(field.Buf_Text, length));
}

TResultMRZDetector* detectorOf(TResultContainerList& list) {
    TResultContainer const* const container = rclhelp::findFirstContainer(list, kMrzDetector);
    return container != nullptr ? static_cast<TResultMRZDetector*>(container->buffer) : nullptr;
}

bool isOneLineID1(TResultMRZDetector const& detector) {
    // A one-line ID-1 MRZ is recognised in two forms: format 1000, or format 0 with a single row.
    return detector.MRZFormat == kOneLineID1 || (detector.MRZFormat == 0 && detector.MRZRowsNum == 1);
}

}  // namespace

std::string getMrzBegin(TResultContainerList& list, int count) {
    TDocVisualExtendedField const* const field = fieldOf(mrzText(list), kMrzLinesField);
    if (field == nullptr) {
        return {};
    }
    std::string text = textOf(*field);
    // Only ever shortens, because resize would pad a shorter text with NULs.
    if (count >= 0 && static_cast<size_t>(count) < text.size()) {
        text.resize(static_cast<size_t>(count));
    }
    return text;
}

bool isMrzStartFrom(TResultContainerList& list, const std::vector<std::string>& prefixes) {
    std::string const text = getMrzBegin(list, -1);
    for (std::string const& prefix : prefixes) {
        // An empty prefix matches even an empty text, while an empty prefix list matches nothing.
        if (text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size()) {
            return true;
        }
    }
    return false;
}

int docTypeByMrz(TResultContainerList& list) {
    TDocVisualExtendedField const* const field = fieldOf(mrzText(list), kMrzLinesField);
    return field != nullptr ? static_cast<int>(field->Reserved2) : 0;
}

bool isVisaID2(TResultContainerList& list) {
    TDocVisualExtendedField const* const field = fieldOf(mrzText(list), kMrzLinesField);
    if (field == nullptr || field->Buf_Text == nullptr) {
        return false;
    }
    // The stored type is tried first; the leading letter still decides when the type is a
    // different one.
    if (field->Reserved2 == kVisaDocumentType) {
        return true;
    }
    return field->Buf_Text[0] == 'V';
}

bool isMrzPositionWrongByDesign(TResultContainerList& list) {
    TDocVisualExtendedInfo* const text = mrzText(list);
    if (text == nullptr || !isMrzStartFrom(list, {"P<USA"})) {
        return false;
    }
    TDocVisualExtendedField const* const number = fieldOf(text, kDocumentNumberField);
    // After "P<USA", a document number starting with 5 gives true and one starting with A gives
    // false.
    return number != nullptr && number->Buf_Length != 0 && number->Buf_Text != nullptr &&
           std::isdigit(number->Buf_Text[0], std::locale());
}

bool isCorrectMrz(TResultContainerList& list) {
    TResultMRZDetector const* const detector = detectorOf(list);
    if (detector == nullptr) {
        return true;
    }
    std::string const head = getMrzBegin(list, 5);
    // Five characters are needed by the fixed-position comparisons below; a shorter text counts as
    // no evidence against the standard layout.
    if (head.size() < 5) {
        return true;
    }
    if (isOneLineID1(*detector) || isVisaID2(list)) {
        return false;
    }
    // The second character is left out of the test, so "IDLVA" and "IPLVA" both match.
    if (head[0] == 'I' && head.compare(2, 3, "LVA") == 0) {
        return false;
    }
    return head != "IDPRY" && head != "IDARG" && head != "IDECU";
}

int pageIndexUsual(TResultMRZDetector* detector, bool& isBooklet) {
    if (detector == nullptr) {
        return 0;
    }
    switch (detector->MRZFormat) {
        case 2:
            // The flag is written only here, so the caller must initialise it.
            isBooklet = true;
            return 0;
        case 0:
            // Format 0 gives page 1 with three rows but page 0 with one.
            return detector->MRZRowsNum != 1 ? 1 : 0;
        default:
            return 0;
    }
}

bool getMrzInfo(TResultContainerList& list, int& format, int& rows, int& firstRowLength) {
    TResultMRZDetector const* const detector = detectorOf(list);
    if (detector == nullptr) {
        return false;
    }
    format = static_cast<int>(detector->MRZFormat);
    rows = detector->MRZRowsNum;
    // Guards the access to the first row; with no rows firstRowLength keeps its old value although
    // the result is true.
    if (detector->MRZRowsNum > 0) {
        firstRowLength = detector->MRZRows[0].length;
    }
    return true;
}

}  // namespace MRZAnalyze

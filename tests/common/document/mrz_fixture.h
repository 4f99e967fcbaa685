// A page's MRZ results for tests: the detector result (result type 87) and the MRZ text result
// (result type 3) with its MRZ-lines field, built from symbol boxes and texts the test chooses.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "support/result_records.h"

namespace paravon_test {

// One symbol as a test lays it out: its box edges in pixels and the character read there, which
// setLines stores as the symbol's single candidate.
struct MrzSymbol {
    tagRECT rect;
    char code;
};

// Owns the storage behind the raw pointers of the result structures: info_ points into fields_,
// whose MRZ entry points to text_ and strings_, which in turn point into lines_. Setters change
// the owned data and then call rebuildFields, so the fixture must outlive any list taken from it.
class MrzFixture {
public:
    MrzFixture() : detector_(std::make_unique<TResultMRZDetector>()) {
        *detector_ = TResultMRZDetector{};
        mrzField_.FieldType = 51;
        rebuildFields();
    }
    // A copy's raw pointers would still lead into the source's buffers.
    MrzFixture(MrzFixture const&) = delete;
    MrzFixture& operator=(MrzFixture const&) = delete;

    TResultMRZDetector& detector() { return *detector_; }
    // `quad` holds x, y pairs; with fewer than eight values the remaining coordinates keep what
    // they had.
    void setDetector(unsigned format, int rows, std::vector<float> const& quad) {
        detector_->MRZFormat = format;
        detector_->MRZRowsNum = rows;
        for (size_t i = 0; i < 8 && i < quad.size(); ++i) {
            detector_->boundingQuadrangle[i] = quad[i];
        }
        // The length comes from the first line already set, so call setLines before setDetector;
        // otherwise it is 0.
        if (rows > 0) {
            detector_->MRZRows[0].length = lines_.empty() ? 0 : static_cast<int32_t>(lines_.front().size());
        }
    }

    // Lines of symbol boxes in reading order; the MRZ-lines field's type word is `fieldType`.
    void setLines(std::vector<std::vector<MrzSymbol>> const& lines, int32_t fieldType = 51) {
        lines_.clear();
        for (auto const& line : lines) {
            std::vector<TSymbolResult> symbols;
            for (MrzSymbol const& symbol : line) {
                TSymbolResult result{};
                result.SymbolRect = symbol.rect;
                result.CandidatesCount = 1;
                // Through unsigned char, a code above 127 does not turn negative where char is
                // signed.
                result.ListOfCandidates[0].SymbolCode = static_cast<unsigned char>(symbol.code);
                symbols.push_back(result);
            }
            lines_.push_back(std::move(symbols));
        }
        // Clearing lines_ freed the symbols the old entries pointed to, so these are built anew.
        strings_.clear();
        for (auto& symbols : lines_) {
            TStringResultSDK string{};
            string.SymbolsCount = static_cast<uint32_t>(symbols.size());
            string.StringResult = symbols.empty() ? nullptr : symbols.data();
            strings_.push_back(string);
        }
        mrzField_.FieldType = fieldType;
        mrzField_.StringsCount = static_cast<int32_t>(strings_.size());
        mrzField_.StringsResult = strings_.empty() ? nullptr : strings_.data();
        rebuildFields();
    }

    // The MRZ text; `length` defaults to the text's length.
    void setText(std::string const& text, int length = -1, uint32_t documentType = 0) {
        text_ = text;
        text_.push_back('\0');
        mrzField_.Buf_Text = text_.data();
        // Excludes the added terminator: "ABC" occupies 4 bytes and reports 3. An explicit 0 is
        // kept.
        mrzField_.Buf_Length = length >= 0 ? length : static_cast<int32_t>(text.size());
        mrzField_.Reserved2 = documentType;
        rebuildFields();
    }

    // Changes only the type word; lines and text stay.
    void setMrzFieldType(int32_t fieldType) {
        mrzField_.FieldType = fieldType;
        rebuildFields();
    }

    void setDocumentNumber(std::string const& number) {
        number_ = number;
        number_.push_back('\0');
        hasNumber_ = true;
        rebuildFields();
    }

    // Records: the text result, then the detector unless left out.
    std::vector<TResultContainer>& records(bool withDetector = true, bool withText = true) {
        // Each call refills the same vector, so records taken earlier do not survive it.
        records_.clear();
        if (withText) {
            records_.push_back(resultRecord(3, &info_));
        }
        if (withDetector) {
            records_.push_back(resultRecord(87, detector_.get()));
        }
        return records_;
    }
    TResultContainerList list(bool withDetector = true, bool withText = true) {
        return listOf(records(withDetector, withText));
    }
    TDocVisualExtendedInfo& info() { return info_; }
    // Edits made through this reference reach info() but are lost at the next rebuild, which
    // copies mrzField_ again and invalidates the reference.
    TDocVisualExtendedField& mrzField() { return fields_.back(); }

private:
    // The MRZ field goes last, at index 1, or 2 with a document number, so a reader must search by
    // type.
    void rebuildFields() {
        fields_.clear();
        TDocVisualExtendedField other{};
        other.FieldType = 25;
        fields_.push_back(other);
        if (hasNumber_) {
            TDocVisualExtendedField number{};
            number.FieldType = 2;
            number.Buf_Text = number_.data();
            number.Buf_Length = static_cast<int32_t>(number_.size() - 1);
            fields_.push_back(number);
        }
        fields_.push_back(mrzField_);
        info_.nFields = static_cast<uint32_t>(fields_.size());
        // Taken after the last push_back, since growth can move the array.
        info_.pArrayFields = fields_.data();
    }

    std::unique_ptr<TResultMRZDetector> detector_;
    std::vector<std::vector<TSymbolResult>> lines_;
    std::vector<TStringResultSDK> strings_;
    // Master copy from which each rebuild restores the MRZ entry.
    TDocVisualExtendedField mrzField_{};
    std::vector<TDocVisualExtendedField> fields_;
    TDocVisualExtendedInfo info_{};
    std::string text_;
    std::string number_;
    bool hasNumber_ = false;
    std::vector<TResultContainer> records_;
};

}  // namespace paravon_test

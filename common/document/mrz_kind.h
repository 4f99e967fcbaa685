// Questions on the kind of a page's machine-readable zone: what its text begins with, the document
// type the recognition library gave it, whether it is a visa, whether its position follows the
// standard layout, and on which page of a document it usually lies.
#pragma once

#include <string>
#include <vector>

#include "common/container/records_mrz.h"
#include "common/container/result_container.h"

namespace MRZAnalyze {

// The first `count` characters of the MRZ text (the whole text for -1 or a count beyond it), up
// to the first NUL; empty without an MRZ text.
std::string getMrzBegin(TResultContainerList& list, int count);
bool isMrzStartFrom(TResultContainerList& list, const std::vector<std::string>& prefixes);
// The document type the recognition library derived from the MRZ; 0 when unknown.
int docTypeByMrz(TResultContainerList& list);
// Whether the MRZ is a visa's.
bool isVisaID2(TResultContainerList& list);
// Whether the document places its MRZ away from the standard layout on purpose.
bool isMrzPositionWrongByDesign(TResultContainerList& list);
// Whether the MRZ may be taken as placed by the standard layout.
bool isCorrectMrz(TResultContainerList& list);
// The page index on which the MRZ usually lies; sets `isBooklet` for ID-3.
int pageIndexUsual(TResultMRZDetector* detector, bool& isBooklet);
// Format, row count and first row's symbol count of the MRZ detector result; false (outputs
// untouched) without one.
bool getMrzInfo(TResultContainerList& list, int& format, int& rows, int& firstRowLength);

}  // namespace MRZAnalyze

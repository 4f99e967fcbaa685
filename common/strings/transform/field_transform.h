// Letter case of recognised text by the rules of its language: upper, lower or capitalised words,
// on a UTF-8 text or on every character candidate of a recognised text field.
#pragma once

#include <string>

#include "common/container/vendor_enums.h"

class CRecognizedTextFieldSDK;

namespace common::fieldtransform {

// Mode 1 upper case, 2 lower case, 3 capitalised (the first letter of each word upper, the rest
// lower); any other mode leaves letters as they are. In mode 3 a word starts after " ", "-" or "^". Returns
// 0. Text that is not valid UTF-8 is left as it is.
int changeRegister(std::string& text, int lcid, eTextPostProcessing mode);
// Every candidate of every symbol, in the field's own language. In mode 3 a word starts at a
// line's first symbol and after a symbol whose first candidate is "^" or " ".
void changeRegister(CRecognizedTextFieldSDK& field, eTextPostProcessing mode);

}  // namespace common::fieldtransform

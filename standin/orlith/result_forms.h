// The XML and JSON forms of a result record, written from the very record the stand-in serves by
// the project's own XML result writer and result JSON codec, so that a result's record, its XML
// and its JSON always tell the same.
#pragma once

#include <string>

#include "common/container/result_container.h"

namespace orlith_standin {

// The XML text of the record; empty when the writer writes nothing for it.
std::string XmlForm(const TResultContainer& record);

// The JSON text of the record; empty when the codec writes nothing for it.
std::string JsonForm(const TResultContainer& record);

}  // namespace orlith_standin

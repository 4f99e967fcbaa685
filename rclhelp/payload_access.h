// Typed access to the payloads of single result types: the recognised document candidate and its
// id, the authenticity check lists, and records that carry a JSON value, a holder, bytes or the
// processing parameters. Returned pointers belong to the list's or holder's owner.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/records_authenticity.h"
#include "common/container/records_candidates.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

// The candidate of the first type-9 record that has one, or null.
TOneCandidate* getDocInfoRecogn(TResultContainerList const& list);
// The ID of that candidate, or 0.
int documentIDRecogn(TResultContainerList const& list);
// The candidates of every type-9 record that has one, in order.
std::vector<TOneCandidate*> getDocsInfoRecogn(TResultContainerList const& list);
std::vector<int> getDocIds(common::container::RclHolder const& holder);
// The first of getDocIds, or 0.
int getDocId(common::container::RclHolder const& holder);
// The smallest candidate probability, or 0 when there is no candidate.
double getDocIdProbMin(common::container::RclHolder const& holder);

// The first check of the type in the authenticity records (types 20, then 34, then 39), or null.
TAuthenticityCheckResult* getAuthenticityContent(TResultContainerList const* list, eZAVO_Authenticity type);
// Whether a security-feature check of `type` holds an element of the feature type; false for
// any authenticity type whose elements are not security features.
bool isExistCurAuthResult(TResultContainerList const* list, eZAVO_Authenticity type,
                          eZAVO_SecurityFeatureType feature);

// The payload of the first type-45 record (later ones are not tried), or null.
Json::Value* getJsonValue(TResultContainerList const& list);
// The payload of the first type-113 record of the list index, or null.
Json::Value* getInputImageMetaDataValue(TResultContainerList const& list, int listIdx);
// The holder carried by the first type-43 record, or null.
common::container::RclHolder* getRclHolder(TResultContainerList const* list);
// Replaces `out` with the bytes of the first type-64 record; leaves it when that record is
// missing, empty or without a buffer.
void getFirstByteArray(TResultContainerList const& list, std::vector<uint8_t>& out);

// The processing parameters of the first type-51 record, or null.
Json::Value* getProcessParams(common::container::RclHolder const& holder);
// A copy of those parameters; without them, the parameters parsed from `text` (a null value when
// it is empty or not JSON). A null text counts as empty.
Json::Value getProcessParams(common::container::RclHolder const& holder, std::string const& text);
Json::Value getProcessParams(common::container::RclHolder const& holder, char const* text);

}  // namespace rclhelp

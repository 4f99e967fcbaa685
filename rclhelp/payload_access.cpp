// Payload access by result type. Payload kinds follow the result-type catalogue: candidates for
// 9, check lists for 20/34/39, jsoncpp values for 45/51/113, a holder for 43, bytes for 64.
#include "rclhelp/payload_access.h"

#include <algorithm>
#include <array>

#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "rclhelp/container_list.h"

namespace rclhelp {

namespace {

// Each lookup finds records by result type and static_casts the untyped buffer to that type's
// payload, with no check at run time, so the type searched for and the cast must agree. The
// candidate functions all build on getDocsInfoRecogn, which drops records without a buffer; that
// is why they read ID and P with no further null test on its entries. Pointers handed out point
// into the records, while the byte array and the parameters returned by value are copies.
TOneCandidate* candidateOf(TResultContainer const* rc) {
    return static_cast<TOneCandidate*>(rc->buffer);
}

}  // namespace

// A first record with a null buffer does not hide a later one: buffers null, A, B give A.
TOneCandidate* getDocInfoRecogn(TResultContainerList const& list) {
    std::vector<TOneCandidate*> const candidates = getDocsInfoRecogn(list);
    return candidates.empty() ? nullptr : candidates.front();
}

// A result of 0 can also be the candidate's own ID, so it does not prove that there was no
// candidate.
int documentIDRecogn(TResultContainerList const& list) {
    TOneCandidate const* const candidate = getDocInfoRecogn(list);
    return candidate == nullptr ? 0 : candidate->ID;
}

std::vector<TOneCandidate*> getDocsInfoRecogn(TResultContainerList const& list) {
    std::vector<TOneCandidate*> candidates;
    for (TResultContainer const* const rc :
         findContainer(list, ZAVO_ResultType_ChosenDocumentTypeCandidate)) {
        if (TOneCandidate* const candidate = candidateOf(rc)) {
            candidates.push_back(candidate);
        }
    }
    return candidates;
}

// Record order and duplicates are kept: two candidates with ID 5 give 5, 5.
std::vector<int> getDocIds(common::container::RclHolder const& holder) {
    std::vector<int> ids;
    for (TOneCandidate const* const candidate : getDocsInfoRecogn(holder)) {
        ids.push_back(candidate->ID);
    }
    return ids;
}

int getDocId(common::container::RclHolder const& holder) {
    std::vector<int> const ids = getDocIds(holder);
    return ids.empty() ? 0 : ids.front();
}

double getDocIdProbMin(common::container::RclHolder const& holder) {
    std::vector<TOneCandidate*> const candidates = getDocsInfoRecogn(holder);
    if (candidates.empty()) {
        return 0;
    }
    // The search starts from a real candidate because a start of 0 would beat every positive
    // probability. With 0.9, 0.4 and 0.7 the result is 0.4.
    double smallest = candidates.front()->P;
    for (TOneCandidate const* const candidate : candidates) {
        double const probability = candidate->P;  // a packed member: read by value
        smallest = std::min(smallest, probability);
    }
    return smallest;
}

TAuthenticityCheckResult* getAuthenticityContent(TResultContainerList const* list, eZAVO_Authenticity type) {
    if (list == nullptr || list->List == nullptr || list->Count == 0) {
        return nullptr;
    }
    constexpr std::array<int, 3> checkTypes{ZAVO_ResultType_Authenticity, ZAVO_ResultType_Portrait_Comparison,
                                            ZAVO_ResultType_FingerPrint_Comparison};
    // The outer loop runs over types, so a match in a type 20 record wins even when a type 34
    // record stands before it in the list.
    for (int const resultType : checkTypes) {
        for (TResultContainer const* const rc : findContainer(*list, resultType)) {
            auto const* const checks = static_cast<TAuthenticityCheckList const*>(rc->buffer);
            // A record without a usable check list is passed over, and the search goes on with the
            // next one.
            if (checks == nullptr || checks->List == nullptr) {
                continue;
            }
            for (int32_t i = 0; i < checks->Count; ++i) {
                TAuthenticityCheckResult* const check = checks->List[i];
                if (check != nullptr && check->Type == type) {
                    return check;
                }
            }
        }
    }
    return nullptr;
}

bool isExistCurAuthResult(TResultContainerList const* list, eZAVO_Authenticity type,
                          eZAVO_SecurityFeatureType feature) {
    // This test makes the cast to TSecurityFeatureCheck below valid, since the kind of element
    // depends on the authenticity type.
    if (common::container::authenticityElementOf(type) !=
        common::container::AuthenticityElement::securityFeature) {
        return false;
    }
    // Only the first check of the type is examined; the feature in a later check of the same type
    // is not found.
    TAuthenticityCheckResult const* const check = getAuthenticityContent(list, type);
    if (check == nullptr || check->List == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < check->Count; ++i) {
        auto const* const element = static_cast<TSecurityFeatureCheck const*>(check->List[i]);
        if (element != nullptr && element->ElementType == feature) {
            return true;
        }
    }
    return false;
}

Json::Value* getJsonValue(TResultContainerList const& list) {
    return static_cast<Json::Value*>(getContainerContent(&list, ZAVO_ResultType_Internal_JsonValue));
}

Json::Value* getInputImageMetaDataValue(TResultContainerList const& list, int listIdx) {
    for (TResultContainer const* const rc :
         findContainer(list, ZAVO_ResultType_Internal_InputImageMetaData)) {
        // The first record with the index decides, even if its buffer is null; later ones with the
        // same index are not tried.
        if (rc->list_idx == listIdx) {
            return static_cast<Json::Value*>(rc->buffer);
        }
    }
    return nullptr;
}

common::container::RclHolder* getRclHolder(TResultContainerList const* list) {
    return static_cast<common::container::RclHolder*>(
        getContainerContent(list, ZAVO_ResultType_Internal_RclHolder));
}

void getFirstByteArray(TResultContainerList const& list, std::vector<uint8_t>& out) {
    TResultContainer const* const rc = findFirstContainer(list, ZAVO_ResultType_Internal_ByteArray);
    if (rc == nullptr || rc->buf_length == 0 || rc->buffer == nullptr) {
        return;
    }
    auto const* const bytes = static_cast<uint8_t const*>(rc->buffer);
    // The bytes are copied, so out stays valid after the record is gone.
    out.assign(bytes, bytes + rc->buf_length);
}

Json::Value* getProcessParams(common::container::RclHolder const& holder) {
    std::vector<TResultContainer*> const found = holder.getRcList(ZAVO_ResultType_Internal_ProcessParams);
    return found.empty() ? nullptr : static_cast<Json::Value*>(found.front()->buffer);
}

Json::Value getProcessParams(common::container::RclHolder const& holder, std::string const& text) {
    // Stored parameters win and text is then not even parsed. A type 51 record with a null buffer
    // counts as having none, so text is used.
    if (Json::Value const* const params = getProcessParams(holder)) {
        return *params;
    }
    Json::Value params;
    if (common::container::jsoncpp::convert(text, params) != common::container::jsoncpp::parsed) {
        // A fresh null value is returned, so whatever a failed conversion left in params does not
        // get out.
        return Json::Value();
    }
    return params;
}

Json::Value getProcessParams(common::container::RclHolder const& holder, char const* text) {
    // Building a std::string from a null pointer is undefined, hence the empty text. The explicit
    // std::string also selects the other overload; a plain pointer would call this function again
    // without end.
    return getProcessParams(holder, std::string(text == nullptr ? "" : text));
}

}  // namespace rclhelp

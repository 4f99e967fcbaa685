// The order table is process-wide and read-only once built; a function-local static makes its one
// construction safe when first calls race. Pattern file names are made from integer document ids
// only, so a description cannot steer the lookup to another path.
#include "rclhelp/authenticity/authenticity_order.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/rcl_holder.h"
#include "common/log/provider.h"
#include "common/resources/resource_lookup.h"
#include "rclhelp/container_list.h"
#include "rclhelp/docdesc/document_description.h"

namespace rclhelp::authenticity {

namespace {

// Puts authenticity checks into a fixed order of types, picks or stores single checks, and loads
// the pattern files that belong to a described document. Sorting a holder goes container by
// container through the list sort, which takes its order from the table built here and rearranges
// the pointers in place. The pattern loader is separate: it reads document ids from the holder's
// description and turns them into file names.
std::vector<eZAVO_Authenticity> buildSequence() {
    std::uint32_t const order[] = {
        0x2,     0x1000,  0x2000, 0x4000,   0x40000,   0x40,     0x10000,    0x1,   0x20,  0x10,
        0x8,     0x4,     0x200,  0x80,     0x1000000, 0x800000, 0x400000,   0x100, 0x400, 0x800,
        0x20000, 0x80000, 0x8000, 0x100000, 0x200000,  0x15,     0x80000000, 0x0,
    };
    std::vector<eZAVO_Authenticity> sequence;
    sequence.reserve(std::size(order));
    for (std::uint32_t const type : order) {
        sequence.push_back(static_cast<eZAVO_Authenticity>(type));
    }
    return sequence;
}

// A description member read as an integer; 0 when missing or of another kind.
int intMember(Json::Value const& object, char const* key) {
    // Looking up a member in a JSON value that is neither an object nor null is an error in the
    // JSON library, so other kinds are turned away first.
    if (!object.isObject()) {
        return 0;
    }
    Json::Value const* const value = object.find(key, key + std::char_traits<char>::length(key));
    return value != nullptr && value->isInt() ? value->asInt() : 0;
}

std::string loadPattern(int documentId, char const* suffix) {
    std::string bytes;
    // Id 123 with suffix ".uv" asks for "auth/123.uv". The outcome of the call is not examined, so
    // callers get whatever text it left, which starts out empty.
    common::resources::getFile(nullptr, "auth/" + std::to_string(documentId) + suffix, bytes);
    return bytes;
}

}  // namespace

std::vector<eZAVO_Authenticity> const& sortSequence() {
    static std::vector<eZAVO_Authenticity> const sequence = buildSequence();
    return sequence;
}

void sortAuthCheckList(TAuthenticityCheckList& list) {
    TAuthenticityCheckResult** const checks = list.List;
    int32_t const count = list.Count;
    if (checks == nullptr || count <= 0) {
        return;
    }
    std::vector<TAuthenticityCheckResult*> working(checks, checks + count);
    std::vector<TAuthenticityCheckResult*> sorted;
    sorted.reserve(working.size());
    for (eZAVO_Authenticity const type : sortSequence()) {
        if (working.empty()) {
            break;
        }
        // Each table entry takes at most one check. Types 0x1, 0x2, 0x1, 0x2 come out as 0x2, 0x1,
        // 0x1, 0x2: one of each in table order, then the repeats in their original order.
        auto const found =
            std::find_if(working.begin(), working.end(), [type](TAuthenticityCheckResult const* check) {
                // The cast brings the table value to the signed form of the stored type, so
                // 0x80000000 is compared as -2147483648.
                return check != nullptr && check->Type == static_cast<int32_t>(type);
            });
        if (found != working.end()) {
            sorted.push_back(*found);
            working.erase(found);
        }
    }
    // Repeats, null entries and types not in the table follow in their original order. Nothing is
    // dropped, so the result fits the same array and Count stays valid.
    sorted.insert(sorted.end(), working.begin(), working.end());
    std::copy(sorted.begin(), sorted.end(), checks);
}

void sortAuthenticity(common::container::RclHolder& holder) {
    for (TResultContainer* const container : holder.getRcList(ZAVO_ResultType_Authenticity)) {
        auto* const list = static_cast<TAuthenticityCheckList*>(container->buffer);
        if (list != nullptr && list->List != nullptr && list->Count != 0) {
            sortAuthCheckList(*list);
        }
    }
}

TAuthenticityCheckResult* GetFirstResult(TResultContainerList* list) {
    if (list == nullptr || list->Count == 0) {
        return nullptr;
    }
    // The order of these types is the order of preference. Only the first container of each type
    // is tried; if it has no checks, the search moves on to the next type.
    for (int const type : {ZAVO_ResultType_Authenticity, ZAVO_ResultType_Portrait_Comparison,
                           ZAVO_ResultType_FingerPrint_Comparison}) {
        TResultContainer const* const container = findFirstContainer(*list, type);
        if (container == nullptr) {
            continue;
        }
        auto const* const checks = static_cast<TAuthenticityCheckList const*>(container->buffer);
        if (checks != nullptr && checks->Count != 0 && checks->List != nullptr) {
            // The pointer is borrowed from the list and is null when the first entry is null.
            return checks->List[0];
        }
    }
    return nullptr;
}

void addAuthenticityResultToRcl(TAuthenticityCheckResult const* check, common::container::RclHolder& holder,
                                void** outHolder) {
    // The holder is emptied even when no check is given, and `outHolder` is then left unwritten.
    // `check` must not belong to this holder, or it would be gone before it is copied.
    holder.clear();
    if (check == nullptr) {
        return;
    }
    TAuthenticityCheckResult* entries[] = {const_cast<TAuthenticityCheckResult*>(check)};
    TAuthenticityCheckList list{1, entries};
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_Authenticity;
    container.buf_length = 8;
    container.buffer = &list;
    // The list and its entry array are locals, so the holder needs its own deep copy.
    holder.addCopy(container);
    if (outHolder != nullptr) {
        *outHolder = &holder;
    }
}

int getPatternsDescription(common::container::RclHolder& holder, std::string& uvPattern,
                           std::string& otherLightPattern, std::string& extendedPattern,
                           common::log::provider& log) {
    Json::Value description;
    rclhelp::docdesc::getDocDescFromContainer(holder, description);
    // A missing description is not an error: the answer is 0 and the three pattern strings keep
    // their previous contents.
    if (!description.isObject() || !description.isMember("document")) {
        return 0;
    }
    Json::Value const& document = description["document"];
    int const number = intMember(document, "number");
    int const sourceType = intMember(document, "AuthSourceType");
    int const sourceDocument = intMember(document, "AuthSourceDocumentID");
    // Zero stands for a missing or non-integer number as well as a real 0, and all of them end
    // with -1 before any pattern is touched.
    if (number == 0) {
        log("Document ID not found. Exit");
        return -1;
    }
    // Bit 1 redirects the ".uv" and ".ext" files to the source document, bit 2 the ".au" file.
    // With number 7, source document 50 and source type 1, the files are 50.uv, 7.au and 50.ext;
    // with type 3 all come from 50.
    int const uvSource = (sourceType & 1) != 0 ? sourceDocument : number;
    int const otherLightSource = (sourceType & 2) != 0 ? sourceDocument : number;
    uvPattern = loadPattern(uvSource, ".uv");
    otherLightPattern = loadPattern(otherLightSource, ".au");
    extendedPattern = loadPattern(uvSource, ".ext");
    return 0;
}

}  // namespace rclhelp::authenticity

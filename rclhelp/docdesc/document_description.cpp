// Descriptions come from a holder's description records or from the resource lookup by document
// id. They are outside data: every read checks the JSON kind first, because jsoncpp's accessors
// throw on a value of another kind, and a description of the wrong shape must read as defaults.
#include "rclhelp/docdesc/document_description.h"

#include <string>
#include <vector>

#include "common/container/jsoncpp_checked.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_lookup.h"
#include "common/container/jsoncpp_values.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_document.h"
#include "common/container/vendor_enums.h"
#include "common/resources/resource_lookup.h"
#include "legacy/doc_template.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "rclhelp/payload_access.h"

namespace rclhelp::docdesc {

namespace {

using common::jsoncpp::checked::boolOf;
using common::jsoncpp::checked::documentOf;
using common::jsoncpp::checked::intOf;
using common::jsoncpp::checked::memberOf;

using common::container::RclHolder;

// The parsed text, or null for an empty text or one that does not parse: jsoncpp leaves what it
// read before an error in the value, and half a description must not pass for one.
Json::Value parseDescription(std::string const& text) {
    Json::Value description;
    if (common::container::jsoncpp::convert(text, description) != common::container::jsoncpp::parsed) {
        // A null value counts as empty(), which is how the callers below notice that they must try
        // the next source or leave the description out.
        return Json::Value();
    }
    return description;
}

// A fresh value parsed from the id's description text; null when the lookup has none.
Json::Value descriptionOf(int documentId) {
    std::string text;
    // The status is not read here; an empty text simply turns into null in parseDescription. Each
    // call looks up and parses again, so a caller needing several fields of one document does
    // better to keep the value.
    common::resources::getDocDesc(documentId, text);
    return parseDescription(text);
}

std::string stringOf(Json::Value const* value, char const* fallback) {
    // The kind test also stops asString from turning a number into text: a value of 5 gives the
    // fallback. The fallback itself must not be null, since a string is built from it.
    return value != nullptr && value->isString() ? value->asString() : std::string(fallback);
}

int documentInt(Json::Value const& description, char const* key, int fallback) {
    Json::Value const* const document = documentOf(description);
    // The same fallback serves both levels: a description without a document object and a document
    // whose member gives no number.
    return document == nullptr ? fallback : intOf(memberOf(*document, key), fallback);
}

bool documentBool(Json::Value const& description, char const* key, bool fallback) {
    Json::Value const* const document = documentOf(description);
    return document == nullptr ? fallback : boolOf(memberOf(*document, key), fallback);
}

void documentIntList(Json::Value const& description, char const* key, std::vector<int>& ids) {
    // Clearing first means that a missing document, a missing key or a value that is no array all
    // leave an empty list and no ids from before.
    ids.clear();
    Json::Value const* const document = documentOf(description);
    Json::Value const* const list = document == nullptr ? nullptr : memberOf(*document, key);
    if (list != nullptr && list->isArray()) {
        common::jsoncpp::convert<int>(*list, ids);
    }
}

// The "has one" rule shared by the MRZ and barcode questions.
bool anyDocumentHas(std::vector<int> const& documentIds, char const* key, bool fallback) {
    // An empty id list answers false even when the fallback is true, because the fallback speaks
    // only for a document that lacks the key.
    bool result = false;
    for (int const id : documentIds) {
        // An id without a description is handled like a document without the key. With fallback
        // false the search goes on to the next id; with fallback true it ends here.
        Json::Value const description = descriptionOf(id);
        Json::Value const* const document = documentOf(description);
        Json::Value const* const value = document == nullptr ? nullptr : memberOf(*document, key);
        if (value == nullptr) {
            // This cannot undo an earlier yes, since the loop stops as soon as the result is true.
            // A key that is present with 0 counts as no, whatever the fallback.
            result = fallback;
        } else if (intOf(value, 0) != 0) {
            result = true;
        }
        if (result) {
            break;
        }
    }
    return result;
}

}  // namespace

// Sources are tried in order: the record with a ready JSON value, the record with JSON text, what
// the caller passed in, and last the lookup by document id. An incoming description that is not
// empty survives when no record replaces it, and then stops the lookup too, so callers wanting a
// fresh answer must pass a null value.
void getDocDescFromContainer(RclHolder const& holder, Json::Value& description) {
    TResultContainerList const& list = holder;
    TResultContainer const* const value = findFirstContainer(list, ZAVO_ResultType_Internal_DocumentJSON);
    // The buffer points to a Json::Value object, so buf_length only has to be nonzero and is not
    // used as a size. When this record is usable the text record is not consulted, even if the
    // value is empty.
    if (value != nullptr && value->buffer != nullptr && value->buf_length != 0) {
        // The copy is deep, so the description stays valid after the holder is gone.
        description = *static_cast<Json::Value const*>(value->buffer);
    } else {
        TResultContainer const* const text =
            findFirstContainer(list, ZAVO_ResultType_Internal_DocumentJsonDesc);
        if (text != nullptr && text->buffer != nullptr && text->buf_length != 0) {
            // The text is taken by its length and needs no terminating zero.
            Json::Value parsed =
                parseDescription(std::string(static_cast<char const*>(text->buffer), text->buf_length));
            // Text that does not parse leaves the description as it was, so the lookup below can
            // still supply one.
            if (!parsed.isNull()) {
                description = std::move(parsed);
            }
        }
    }
    // empty() holds for null and also for an object or array without members, so a record holding
    // {} still leads to the lookup.
    if (!description.empty()) {
        return;
    }
    int const id = getDocId(holder);
    std::string text;
    // Id 0 means no document, and a status of 0 means the lookup succeeded. In any other case the
    // description stays empty.
    if (id != 0 && common::resources::getDocDesc(id, text) == 0) {
        description = parseDescription(text);
    }
}

TDocInfo* getDocDescFromContainer(RclHolder const& holder) {
    // The result points at the record's own payload, not a copy, so it is usable only while that
    // payload lives; it is null when there is no such record. The cast is needed because a pointer
    // parameter gets no implicit conversion from the holder.
    return static_cast<TDocInfo*>(getContainerContent(&static_cast<TResultContainerList const&>(holder),
                                                      ZAVO_ResultType_Internal_TextDocInfo));
}

void convertDocDesc(RclHolder const& holder, char const* fallback, Json::Value& description) {
    // Without this reset a description left from an earlier call would pass for the holder's own.
    description = Json::Value();
    getDocDescFromContainer(holder, description);
    // The fallback text comes last, after the lookup by id has also failed to give anything.
    if (description.empty() && fallback != nullptr) {
        description = parseDescription(fallback);
    }
}

void convertDocDesc(RclHolder const& holder, char const* /*fallback*/,
                    std::vector<Json::Value>& descriptions) {
    descriptions.clear();
    // Each page is searched through its own borrowing holder, so one page's record cannot answer
    // for another. getPages leaves out 255, so records of no page are not looked at.
    for (auto const& page : splitByPage(holder, getPages(static_cast<TResultContainerList const&>(holder)))) {
        // The value must be new in each round, or a page without a description would repeat the
        // one before it.
        Json::Value description;
        getDocDescFromContainer(*page, description);
        if (!description.empty()) {
            // Pages without a description add nothing, so positions do not match page numbers: if
            // only pages 0 and 2 of three have one, the result holds two entries.
            descriptions.push_back(std::move(description));
        }
    }
}

int docID(Json::Value const& description) {
    return documentInt(description, "number", 0);
}

int docID(CDocInfo& info, Json::Value const& description) {
    int const id = info.id();
    // The id in the info wins, and the description is read only when that id is 0.
    return id != 0 ? id : docID(description);
}

CDocFormat getDocFormat(Json::Value const& description) {
    return static_cast<CDocFormat>(documentInt(description, "dFormat", dfUnknown));
}

int getDocType(Json::Value const& description) {
    return documentInt(description, "dType", 0);
}

bool isMainDocument(Json::Value const& description) {
    // A missing tag reads as 0, so a description without one, even a null one, counts as a main
    // document.
    return documentInt(description, "recognTag", 0) == 0;
}

cv::Size_<float> getDocSizeMM(Json::Value const& description) {
    Json::Value const* const document = documentOf(description);
    Json::Value const* const size = document == nullptr ? nullptr : memberOf(*document, "docSizeMM");
    if (size == nullptr) {
        return {0.0f, 0.0f};
    }
    // Each side is read as an integer and defaults on its own: a size with w 125 and no h gives
    // 125 by 0.
    return {static_cast<float>(intOf(memberOf(*size, "w"), 0)),
            static_cast<float>(intOf(memberOf(*size, "h"), 0))};
}

int getEmbedType(Json::Value const& description) {
    Json::Value const* const document = documentOf(description);
    Json::Value const* const authenticity =
        document == nullptr ? nullptr : memberOf(*document, "authenticity");
    // The default is -1 and not 0, so a caller can tell a stored 0 from a missing authenticity
    // section or key.
    return authenticity == nullptr ? -1 : intOf(memberOf(*authenticity, "photoEmbedType"), -1);
}

bool getPhotoReplacementFlag(Json::Value const& description) {
    Json::Value const* const document = documentOf(description);
    Json::Value const* const authenticity =
        document == nullptr ? nullptr : memberOf(*document, "authenticity");
    return authenticity != nullptr && boolOf(memberOf(*authenticity, "photoReplacementCheck"), false);
}

bool isHandwrittenDocument(Json::Value const& description) {
    return documentBool(description, "dHandwrittenOption", false);
}

bool isHandwrittenDocument(std::string const& descriptionText) {
    return isHandwrittenDocument(parseDescription(descriptionText));
}

void getChildDocList(Json::Value const& description, std::vector<int>& ids) {
    documentIntList(description, "childDocuments", ids);
}

void getChildDocList(std::string const& descriptionText, std::vector<int>& ids) {
    getChildDocList(parseDescription(descriptionText), ids);
}

void getPairPageDocList(Json::Value const& description, std::vector<int>& ids) {
    documentIntList(description, "pairPage", ids);
}

void getPairPageDocList(std::string const& descriptionText, std::vector<int>& ids) {
    getPairPageDocList(parseDescription(descriptionText), ids);
}

void getConflictDocList(Json::Value const& description, std::vector<int>& ids) {
    ids.clear();
    // The path walk steps into "document" only when it is an object.
    if (documentOf(description) == nullptr) {
        // The list is already cleared, so a description without a document object ends with no
        // ids.
        return;
    }
    // The bar separates the steps of the path. The result is held by reference and used only while
    // the description is alive.
    Json::Value const& list = common::jsoncpp::getValue(description, "document|dIDList", true);
    if (list.isArray()) {
        common::jsoncpp::convert<int>(list, ids);
    }
}

int getAuthStatus(RclHolder const& holder) {
    Json::Value description;
    getDocDescFromContainer(holder, description);
    // A holder with no description from its records or from the lookup gives 0, the same as a
    // stored 0.
    return documentInt(description, "dAuthenticity", 0);
}

cv::Size_<float> getDocSizeMM(int documentId) {
    // Id 0 stands for no document and is answered without a lookup.
    if (documentId == 0) {
        return {0.0f, 0.0f};
    }
    return getDocSizeMM(descriptionOf(documentId));
}

int getRotateAngleForDoc(int documentId) {
    // An unknown id and a document without the key both read as an angle of 0.
    return documentInt(descriptionOf(documentId), "dOrientation", 0);
}

CDocFormat getDocFormat(int documentId) {
    return getDocFormat(descriptionOf(documentId));
}

std::string getDocName(int documentId) {
    Json::Value const description = descriptionOf(documentId);
    Json::Value const* const document = documentOf(description);
    Json::Value const* const country = document == nullptr ? nullptr : memberOf(*document, "country");
    Json::Value const* const caption = document == nullptr ? nullptr : memberOf(*document, "caption");
    // The two halves fall back separately: a caption without a country gives "---/" and the
    // caption, and an unknown id gives "---/---".
    return stringOf(country, "---") + "/" + stringOf(caption, "---");
}

void getChildDocList(int documentId, std::vector<int>& ids) {
    // The parsed value is a temporary that lives until the call returns, which is enough because
    // the ids are copied out of it.
    getChildDocList(descriptionOf(documentId), ids);
}

void getPairPageDocList(int documentId, std::vector<int>& ids) {
    getPairPageDocList(descriptionOf(documentId), ids);
}

bool isDocsHasMrz(std::vector<int> const& documentIds, bool fallback) {
    // The fallback answers for documents that do not mention "dMRZ"; it does not override one that
    // says 0.
    return anyDocumentHas(documentIds, "dMRZ", fallback);
}

bool isDocsHasBarcode(std::vector<int> const& documentIds, bool fallback) {
    return anyDocumentHas(documentIds, "dBarcode", fallback);
}

}  // namespace rclhelp::docdesc

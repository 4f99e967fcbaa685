// Reading the face service's answers back into a holder of results: comparison scores and liveness
// verdicts become authenticity checks (with a default result that says why one is missing), a
// search answer becomes a face database check, and the largest detected face a live portrait.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>
#include <opencv2/core.hpp>

#include "common/container/cv/raw_image_mat.h"
#include "common/container/json/images/face_service_json.h"
#include "common/container/jsoncpp_convert.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_checks.h"
#include "common/container/records_face.h"
#include "common/container/records_graphics.h"
#include "common/log/provider.h"
#include "common/processing/convert/xml_json_convert.h"
#include "common/strings/base64.h"
#include "imaging/image_helper.h"
#include "imaging/imaging_types.h"
#include "rclhelp/authenticity/authenticity_merge.h"

namespace common::container {

namespace {

using ImageEntry = ServiceDataSerialization::ImageEntry;

// Turns three kinds of service answers into containers in the holder, using the images, metadata
// and depth map gathered beforehand. The comparison and depth readers share one path: readResponse
// parses the text and settles a diagnose, each usable result becomes a TIdentResult, and
// addCheckList merges the elements into the holder. Where no usable result remains but the images
// for a check exist, a failed element with the default diagnose takes its place. The detection
// reader adds a single container with a decoded face. The elements borrow their image pointers, so
// the gathered images must stay alive until copied.
constexpr int32_t kPortraitComparisonCheck = 0x8000;
constexpr int32_t kLivenessCheck = 0x200000;
constexpr uint32_t kCheckListLength = 8;
constexpr uint32_t kDatabaseCheckLength = 28;
constexpr uint32_t kGraphicsLength = 8;
constexpr int kPortraitField = 201;
constexpr int kLivenessElement = 32;
constexpr int kNoPage = 255;

// kNone has two meanings: an element that passed, and a response about which nothing has been
// decided yet. Before it serves as a default it is replaced by kNoDiagnose, so a made-up failed
// element does not carry 0.
enum Diagnose : int {
    kNone = 0,
    kLive = 1,
    kServiceRefused = 2,
    kBelowThreshold = 150,
    kNoDiagnose = 151,
    kServiceFailure = 152,
    kTooFewImages = 153,
    kNoLiveImage = 154,
    kNoResponse = 155,
    kResultError = 156,
    kNotLive = 190,
};

eInputFaceType face(int value) {
    return static_cast<eInputFaceType>(value);
}

ImageEntry const* firstEntry(std::vector<ImageEntry> const& images, int type) {
    for (ImageEntry const& entry : images) {
        if (std::get<0>(entry) == type)
            return &entry;
    }
    return nullptr;
}

// The two pointers of the entry's raw image; both null without one.
TRawImageContainer rawImageOf(ImageEntry const* entry) {
    if (entry == nullptr || std::get<1>(*entry) == nullptr)
        return TRawImageContainer{};
    return *std::get<1>(*entry);
}

// Truncates toward zero into the percentage's range; NaN and negative values give 0.
template <class Real>
uint32_t percentOf(Real value) {
    // The negation also catches NaN, for which every ordering comparison is false; a plain test
    // for value <= 0 would let it through.
    if (!(value > 0))
        return 0;
    // Converting a floating-point value beyond the target range is undefined, hence the cap. As a
    // float the bound rounds up to 4294967296, the first value that no longer fits.
    if (value >= static_cast<Real>(4294967295.0))
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

// Missing members, negative numbers and numbers in quotes all read as 0.
uint32_t unsignedMember(Json::Value const& object, char const* name) {
    Json::Value const& value = object[name];
    return value.isUInt() ? value.asUInt() : 0;
}

// Reads the response text of the comparison and depth readers and updates the diagnose from it.
// Returns the response object, or null when there is none.
template <class Logger>
Json::Value readResponse(std::string const& text, int& diagnose, bool comparison, size_t imageCount,
                         Logger& log) {
    // A text that merely begins with null counts as no answer. A diagnose brought in by the caller
    // is kept here, though codes further down can replace it.
    if (text.empty() || text.compare(0, 4, "null") == 0) {
        log("'null' result");
        if (diagnose == kNone)
            diagnose = kNoResponse;
    }
    // The answers carry search hits and face data.
    log(common::log::personal_data, "Response: {}", text);
    Json::Value response;
    if (text.empty())
        return response;
    jsoncpp::convert(text, response);
    if (!response.isObject()) {
        // The object may come as an escaped JSON string.
        std::string unescaped;
        unescaped.reserve(text.size());
        // The backslashes go first, then the quotes that touch an outer brace: "{\"code\":0}"
        // becomes {"code":0}.
        for (char c : text) {
            if (c != '\\')
                unescaped += c;
        }
        size_t at = 0;
        while ((at = unescaped.find("\"{", at)) != std::string::npos)
            unescaped.replace(at, 2, "{");
        at = 0;
        while ((at = unescaped.find("}\"", at)) != std::string::npos)
            unescaped.replace(at, 2, "}");
        response = Json::Value();
        jsoncpp::convert(unescaped, response);
    }
    // With no object in either form the diagnose stays as it is; if that is kNone, the callers
    // turn it into kNoDiagnose.
    if (!response.isObject())
        return Json::Value();

    Json::Value const& object = response;
    // ErrorCode is looked at first and hides code when both are present. An unlisted ErrorCode, 0
    // included, resets the diagnose to kNone, even one set by the caller, while code 0 leaves it
    // untouched.
    if (object.isMember("ErrorCode") && object["ErrorCode"].isUInt()) {
        switch (object["ErrorCode"].asUInt()) {
            case 1:
                diagnose = kNoResponse;
                break;
            case 2:
                diagnose = kServiceRefused;
                break;
            case 3:
                diagnose = kServiceFailure;
                break;
            case 4:
                diagnose = kServiceRefused;
                break;
            case 5:
                diagnose = kTooFewImages;
                break;
            default:
                diagnose = kNone;
                break;
        }
    } else if (object["code"].isUInt()) {
        switch (object["code"].asUInt()) {
            case 0:
                break;
            case 200:
                diagnose = kNoResponse;
                break;
            case 203:
                diagnose = kServiceRefused;
                break;
            case 214:
                diagnose = kResultError;
                break;
            case 228:
                diagnose = kTooFewImages;
                break;
            case 237:
                diagnose = kBelowThreshold;
                break;
            default:
                diagnose = kServiceFailure;
                break;
        }
    }
    // Overrules whatever the codes above have set.
    if (unsignedMember(object, "status_code") == 500)
        diagnose = kServiceFailure;
    // Still undecided. For a comparison a fallback is set even when the answer is good: 152 with
    // two images, 153 with one. It reaches only elements made up for missing results, since real
    // results carry their own diagnose.
    if (diagnose == kNone) {
        if (object.isMember("error")) {
            diagnose = kServiceFailure;
        } else if (comparison) {
            diagnose = imageCount >= 2 ? kServiceFailure : kTooFewImages;
        }
    }
    return response;
}

TIdentResult identResult(int elementResult, int diagnose, TRawImageContainer image, TRawImageContainer etalon,
                         uint32_t percent, int elementType) {
    TIdentResult result{};
    result.ElementResult = static_cast<uint16_t>(elementResult);
    result.ElementDiagnose = static_cast<uint16_t>(diagnose);
    result.LightIndex = 0;
    result.Image = image;
    result.EtalonImage = etalon;
    result.PercentValue = percent;
    result.AreaList = nullptr;
    result.ElementType = static_cast<uint16_t>(elementType);
    result.ElementID = 0;
    return result;
}

// Adds the elements as one check of the type, merged into the holder's check list of the result
// type when there is one. The elements' images are copied with the container.
void addCheckList(std::vector<TIdentResult>& elements, int32_t checkType, int resultType, RclHolder& holder) {
    std::vector<void*> pointers;
    // Starts above both element results used here, so the minimum decides: 1 and 0 give 0, 1 and 1
    // give 1. An empty list would leave 2, but the callers pass only lists that have elements.
    int32_t verdict = 2;
    for (TIdentResult& element : elements) {
        pointers.push_back(&element);
        verdict = std::min<int32_t>(verdict, element.ElementResult);
    }
    // The check, the pointer array and the list are local and point into the elements; addCopy
    // below has to run while they exist.
    TAuthenticityCheckResult check{checkType, verdict, static_cast<int32_t>(pointers.size()),
                                   pointers.data()};
    TAuthenticityCheckResult* checks[] = {&check};
    TAuthenticityCheckList list{1, checks};
    TResultContainer container{};
    container.result_type = resultType;
    container.light = 0;
    container.buf_length = kCheckListLength;
    container.buffer = &list;
    RclHolder incoming;
    TResultContainer* const copy = incoming.addCopy(container);
    copy->page_idx = kNoPage;
    rclhelp::mergeCorrespondingAuthResults(holder, &static_cast<TResultContainerList const&>(incoming));
}

void appendAll(Json::Value const& from, Json::Value& people) {
    for (Json::Value const& person : from)
        people.append(person);
}

// Accepts two shapes of answer: persons at the top, or persons inside the faces of each detection.
// The second is used only when the first is missing or empty. A container is added in either case,
// with found false when nobody was matched.
void addSearchDescriptor(Json::Value const& response, RclHolder& holder) {
    Json::Value descriptor(Json::objectValue);
    uint32_t count = 0;
    Json::Value const& persons = response["persons"];
    if (persons.isArray() && !persons.empty()) {
        count = persons.size();
        appendAll(persons, descriptor["people"]);
    } else if (response["detections"].isArray()) {
        for (Json::Value const& detection : response["detections"]) {
            if (!detection.isObject() || !detection["faces"].isArray())
                continue;
            for (Json::Value const& found : detection["faces"]) {
                if (!found.isObject() || !found["persons"].isArray())
                    continue;
                appendAll(found["persons"], descriptor["people"]);
                // The count is the largest number for one face, not the sum: faces with 3 and 5
                // persons put 8 people in the list and give a count of 5.
                count = std::max(count, found["persons"].size());
            }
        }
    }
    descriptor["found"] = count != 0;

    std::string recordsJson = jsoncpp::convert(descriptor);
    Json::Value wrapped(Json::objectValue);
    wrapped["result"] = descriptor;
    std::string recordsXml;
    bool haveXml = true;
    try {
        recordsXml = jsonxmlconvert::boost::jsonToXML(jsoncpp::convert(wrapped), false);
    } catch (std::exception const&) {
        // Answers nested too deeply for the XML writer keep their JSON form only.
        haveXml = false;
    }
    // The record points into the two local strings, which must not change or go out of scope
    // before addCopy. Without XML the last pointer is null.
    TDatabaseCheck check{count, recordsJson.data(), nullptr, haveXml ? recordsXml.data() : nullptr};
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_FaceDatabaseCheck;
    container.light = 0;
    container.buf_length = kDatabaseCheckLength;
    container.buffer = &check;
    holder.addCopy(container);
}

FaceComparisonResult comparisonOf(Json::Value const& value) {
    FaceComparisonResult result;
    if (value["first"].isInt())
        result.first = value["first"].asInt();
    if (value["second"].isInt())
        result.second = value["second"].asInt();
    if (value["errorCode"].isInt())
        result.errorCode = value["errorCode"].asInt();
    if (value["errorMsg"].isString())
        result.errorMsg = value["errorMsg"].asString();
    if (value["score"].isNumeric())
        result.score = value["score"].asFloat();
    if (value["similarity"].isNumeric())
        result.similarity = value["similarity"].asFloat();
    return result;
}

struct LivenessResult {
    uint32_t code = 0;
    uint32_t index = 0;
    uint32_t livenessStatus = 0;
    double probability = 0;
};

// The depth map as an 8-bit image upright with the live image, or an empty owner when the map does
// not fit the live image.
RawImagePtr depthImageOf(std::string const& depthData, TRawImageContainer const& live) {
    RawImagePtr none(nullptr, &Delete);
    if (depthData.empty() || live.bmi == nullptr)
        return none;
    const int64_t width = live.bmi->bmiHeader.biWidth;
    const int64_t height = live.bmi->bmiHeader.biHeight;
    if (width == 0 || height == 0)
        return none;
    std::string text;
    text.reserve(depthData.size());
    for (size_t i = 0; i < depthData.size(); ++i) {
        // Line breaks may arrive as the two characters backslash and n as well as real ones; both
        // are taken out before the Base64 decoding.
        if (depthData[i] == '\\' && i + 1 < depthData.size() && depthData[i + 1] == 'n') {
            ++i;
            continue;
        }
        if (depthData[i] != '\n')
            text += depthData[i];
    }
    common::base64::Decoder decoder(text);
    const std::vector<unsigned char> bytes = decoder.toBytes();
    if (decoder.lastDecodeStatus() != common::base64::Decoder::Success)
        return none;
    // The map must hold one 32-bit float for each pixel of the live image: 640 by 480 needs
    // 1,228,800 bytes. A negative height, as top-down bitmaps have, is turned away too.
    if (width < 0 || height < 0 ||
        static_cast<uint64_t>(bytes.size()) != static_cast<uint64_t>(width * height * 4)) {
        return none;
    }
    cv::Mat depth(static_cast<int>(height), static_cast<int>(width), CV_32F);
    std::copy(bytes.begin(), bytes.end(), depth.data);
    cv::Mat grey;
    // Scales 0 to 1 onto 0 to 255, so 0.2 becomes 51; values outside that range saturate.
    depth.convertTo(grey, CV_8U, 255.0);
    cv::flip(grey, grey, 0);
    return copyMatToRic(grey);
}

}  // namespace

// Sorts each result into a document list or a live list, fills an empty list with a failed default
// element where the images allow it, and adds each list as one check. A response that cannot be
// read can thus still leave a trace in the holder.
int ServiceDataSerialization::ParsePortraitComparisonResponse(std::string const& text, RclHolder& holder,
                                                              int threshold, eCheckDiagnose diagnose) {
    int result = 0;
    auto log = common::log::make_provider_result(result, "ParsePortraitComparisonResponse");
    int diag = diagnose;
    // Set before the response is read, so that a code in the answer can still replace it; a
    // diagnose from the caller has priority over it.
    if (diag == kNone && images.size() < 2)
        diag = kTooFewImages;
    Json::Value const response = readResponse(text, diag, true, images.size(), log);
    int defaultDiagnose = diag != kNone ? diag : kNoDiagnose;

    std::vector<FaceComparisonResult> results;
    if (response.isObject() && response["results"].isArray()) {
        Json::Value const& list = response["results"];
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            if (!list[i].isObject())
                continue;
            results.push_back(comparisonOf(list[i]));
            FaceComparisonResult const& read = results.back();
            log("Result #{}; score: {}; similarity: {}", i, read.score, read.similarity);
            if (read.errorCode != 0 || !read.errorMsg.empty()) {
                log("Result #{}; error code: {}; message: {}", i, read.errorCode, read.errorMsg);
            }
        }
    }

    // The threshold is a whole percentage and must not be negative: the cast would turn -1 into
    // 4294967295, which no ordinary score reaches.
    const auto limit = static_cast<uint32_t>(threshold);
    std::vector<TIdentResult> documentList;
    std::vector<TIdentResult> liveList;
    auto liveHolds = [&liveList](int type) {
        return std::find_if(liveList.begin(), liveList.end(),
                            [type](TIdentResult const& r) { return r.ElementType == type; });
    };
    for (FaceComparisonResult const& read : results) {
        ResultConfig kind;
        // The entry holds, in order, the face type of the reference, that of the compared image,
        // the element type, and whether the element belongs to the live list. Pairs without an
        // entry are passed over.
        if (!getResultConfig(face(read.first), face(read.second), kind))
            continue;
        const TRawImageContainer reference = rawImageOf(firstEntry(images, std::get<0>(kind)));
        ImageEntry const* compared = firstEntry(images, std::get<1>(kind));
        // The compared image must be complete, while the reference may be missing and is then
        // stored as null pointers.
        if (compared == nullptr || std::get<1>(*compared) == nullptr ||
            std::get<1>(*compared)->bmi == nullptr || std::get<1>(*compared)->bits == nullptr) {
            continue;
        }
        // Truncation matters at the limit: a similarity of 0.875 gives 87, which passes a
        // threshold of 87 and fails one of 88.
        const uint32_t percent = percentOf(std::max(read.similarity, 0.0f) * 100.0f);
        const bool passed = percent >= limit;
        int elementDiagnose = passed ? kNone : kBelowThreshold;
        if (read.errorCode != 0 || !read.errorMsg.empty()) {
            elementDiagnose = kResultError;
            defaultDiagnose = kResultError;
        }
        const int type = std::get<2>(kind);
        TIdentResult element =
            identResult(passed ? 1 : 0, elementDiagnose, *std::get<1>(*compared), reference, percent, type);
        if (!std::get<3>(kind)) {
            documentList.push_back(element);
            continue;
        }
        // A portrait compared with the chip's outranks the same portrait compared with the document's.
        if (type == 20 || type == 30) {
            // Type 20 replaces 19 and 30 replaces 29. The branch below drops a 19 or 29 that
            // arrives after its stronger partner, so the order of the results does not matter.
            auto weaker = liveHolds(type - 1);
            if (weaker != liveList.end())
                liveList.erase(weaker);
        } else if ((type == 19 || type == 29) && liveHolds(type + 1) != liveList.end()) {
            continue;
        }
        liveList.push_back(element);
    }

    if (response.isObject() && metadata.isObject()) {
        Json::Value const& asked = metadata["returnDescriptor"];
        if (asked.isBool() && asked.asBool())
            addSearchDescriptor(response, holder);
    }

    ImageEntry const* document = firstEntry(images, 1);
    ImageEntry const* chip = firstEntry(images, 2);
    ImageEntry const* page = firstEntry(images, 6);
    // Needs the type 1 image as reference and a type 2 or type 6 image to set against it. Type 2
    // is preferred and gives element type 15, type 6 gives 14.
    if (documentList.empty() && document != nullptr && (chip != nullptr || page != nullptr)) {
        documentList.push_back(identResult(0, defaultDiagnose, rawImageOf(chip != nullptr ? chip : page),
                                           rawImageOf(document), 0, chip != nullptr ? 15 : 14));
    }
    if (!documentList.empty())
        addCheckList(documentList, kPortraitComparisonCheck, ZAVO_ResultType_Authenticity, holder);

    if (liveList.empty()) {
        ImageEntry const* live = nullptr;
        for (ImageEntry const& entry : images) {
            if (std::get<0>(entry) == 3 || std::get<0>(entry) == 5) {
                live = &entry;
                break;
            }
        }
        ResultConfig kind;
        // The first type 3 or type 5 entry is paired with type 2 when that exists, otherwise with
        // type 1. No element is made for a pair that getResultConfig does not know.
        if (live != nullptr && getResultConfig(std::get<0>(*live), face(chip != nullptr ? 2 : 1), kind)) {
            // Empty JPEG bytes mean there was no live picture to send, so kNoLiveImage takes
            // precedence over the default.
            const int elementDiagnose = std::get<2>(*live).empty() ? kNoLiveImage : defaultDiagnose;
            liveList.push_back(
                identResult(0, elementDiagnose, rawImageOf(firstEntry(images, std::get<1>(kind))),
                            rawImageOf(firstEntry(images, std::get<0>(kind))), 0, std::get<2>(kind)));
        }
    }
    if (!liveList.empty()) {
        addCheckList(liveList, kPortraitComparisonCheck, ZAVO_ResultType_Portrait_Comparison, holder);
    }
    return result;
}

// Makes one liveness element per result, with the live image and the depth map beside it. The
// diagnose of the whole answer matters only when no result could be read; otherwise each result's
// code decides for itself.
int ServiceDataSerialization::ParseDepthResponse(std::string const& text, RclHolder& holder,
                                                 eCheckDiagnose diagnose) {
    int result = 0;
    auto log = common::log::make_provider_result(result, "ParseDepthResponse");
    int diag = diagnose;
    Json::Value const response = readResponse(text, diag, false, images.size(), log);
    const int defaultDiagnose = diag != kNone ? diag : kNoDiagnose;

    std::vector<LivenessResult> results;
    if (response.isObject() && response["results"].isArray()) {
        for (Json::Value const& element : response["results"]) {
            // An element without members would otherwise read as a live verdict.
            if (!element.isObject())
                continue;
            LivenessResult read;
            read.code = unsignedMember(element, "code");
            read.index = unsignedMember(element, "index");
            read.livenessStatus = unsignedMember(element, "livenessStatus");
            if (element["probability"].isNumeric())
                read.probability = element["probability"].asDouble();
            log("Result code: {}; status: {}; probability: {}", read.code, read.livenessStatus,
                read.probability);
            if (read.code != 0)
                log("Result error code: {}", read.code);
            results.push_back(read);
        }
    }

    ImageEntry const* liveEntry = firstEntry(images, 3);
    const TRawImageContainer live = rawImageOf(liveEntry);
    // Owns the converted depth maps. The elements hold only their pointers, so this vector must
    // last until addCheckList has copied them.
    std::vector<RawImagePtr> depthImages;
    std::vector<TIdentResult> list;
    for (LivenessResult const& read : results) {
        depthImages.push_back(depthImageOf(depthData, live));
        const TRawImageContainer depth = depthImages.back() ? *depthImages.back() : TRawImageContainer{};
        const uint32_t percent = percentOf(std::max(read.probability, 0.0) * 100.0);
        int elementResult = 0;
        int elementDiagnose = kServiceFailure;
        if (read.code == 0) {
            // Status 0 is the live verdict and gives result 1; other values give 0 with kNotLive.
            // The probability is passed on as a percentage and does not influence the verdict.
            elementResult = read.livenessStatus == 0 ? 1 : 0;
            elementDiagnose = read.livenessStatus == 0 ? kLive : kNotLive;
        } else {
            switch (read.code) {
                case 200:
                    elementDiagnose = kNoResponse;
                    break;
                case 203:
                    elementDiagnose = kServiceRefused;
                    break;
                case 214:
                    elementDiagnose = kResultError;
                    break;
                case 228:
                    elementDiagnose = kTooFewImages;
                    break;
                case 237:
                    elementDiagnose = kBelowThreshold;
                    break;
                default:
                    break;
            }
        }
        list.push_back(identResult(elementResult, elementDiagnose, live, depth, percent, kLivenessElement));
    }
    // Without a type 3 entry nothing is made up, as there is no live image the check could be
    // about.
    if (list.empty() && liveEntry != nullptr) {
        const int elementDiagnose = std::get<2>(*liveEntry).empty() ? kNoLiveImage : defaultDiagnose;
        list.push_back(identResult(0, elementDiagnose, live, TRawImageContainer{}, 0, kLivenessElement));
    }
    if (!list.empty())
        addCheckList(list, kLivenessCheck, ZAVO_ResultType_Portrait_Comparison, holder);
    return result;
}

// Adds the largest detected face as a live portrait. Unlike the other two readers it leaves no
// failed check behind: an answer that cannot be used leaves the holder unchanged.
int ServiceDataSerialization::ParsePortraitDetectResponse(std::string const& text, RclHolder& holder) {
    int result = 0;
    auto log = common::log::make_provider_result(result, "ParsePortraitDetectResponse");
    // The answer carries the cropped faces.
    log(common::log::personal_data, "Response: {}", text);
    if (text.empty())
        return result;
    Json::Value response;
    jsoncpp::convert(text, response);
    if (!response.isObject())
        return result;
    Json::Value const& answer = response;
    Json::Value const& results = answer["results"];
    if (!results.isObject() || !results["detections"].isArray())
        return result;

    std::vector<std::pair<int64_t, FaceDetectionResult>> kept;
    Json::Value const& detections = results["detections"];
    for (Json::ArrayIndex i = 0; i < detections.size(); ++i) {
        FaceDetectionResult detection(detections[i]);
        // Widened before the multiplication so that large sizes do not overflow an int; the area
        // serves the ranking below.
        const int64_t area = static_cast<int64_t>(detection.roi[2]) * detection.roi[3];
        // Logged before the move, which takes the crop bytes away.
        log("Result #{}, area {}, crop size {}", i, area, detection.crop.size());
        if (!detection.crop.empty())
            kept.emplace_back(area, std::move(detection));
    }
    // A single face is taken as the largest of several is.
    if (kept.empty())
        return result;
    // Stable, so of two faces with equal area the one named first in the answer is taken.
    std::stable_sort(kept.begin(), kept.end(),
                     [](auto const& a, auto const& b) { return a.first > b.first; });
    std::vector<unsigned char>& crop = kept.front().second.crop;
    CImageHelperLib helper;
    if (helper.InitFromBuffer(crop.data(), static_cast<unsigned long>(crop.size())) !=
        imaging::QI_Result_Ok) {
        return result;
    }
    // The decoded image belongs to the helper; Duplicate below gives the field its own copy, which
    // this method has to release.
    TRawImageContainer const* decoded = helper.GetRawImageContainer();
    if (decoded == nullptr)
        return result;
    TDocGraphicField field{};
    field.FieldType = kPortraitField;
    common::container::Duplicate(decoded, field.image);
    if (field.image.bits != nullptr) {
        TDocGraphicsInfo graphics{1, &field};
        TResultContainer container{};
        container.result_type = ZAVO_ResultType_LivePortrait;
        container.light = 0;
        container.buf_length = kGraphicsLength;
        container.buffer = &graphics;
        try {
            holder.addCopy(container);
        } catch (...) {
            // The exception would skip the Clear at the end, so the image is released here before
            // it goes on.
            common::container::Clear(field.image);
            throw;
        }
    }
    common::container::Clear(field.image);
    return result;
}

}  // namespace common::container

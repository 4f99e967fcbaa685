// The processing request reader. The holder is filled in member order; the page steps at the end
// also apply to containers the holder held before.
#include "common/container/json/images/request_json.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "common/container/container_copy.h"
#include "common/container/json/images/container_json.h"
#include "common/container/json/images/raw_image_json.h"
#include "common/container/json/json_text.h"
#include "common/container/lights.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_graphics.h"
#include "common/container/records_graphics_copy.h"

namespace common::container::json {

namespace {

constexpr int32_t kRawImage = 1;
constexpr int32_t kLivePortrait = 32;
constexpr int32_t kExtPortrait = 35;
constexpr int32_t kChipCertificates = 109;
constexpr uint32_t kLightWhite = 6;
constexpr int32_t kPortraitField = 201;
constexpr uint32_t kPayloadWord = 8;
// Containers with this page index belong to no page and do not open one in matchPageSizes.
constexpr int32_t kNoPage = 255;

// Each readable element becomes one raw-image container. The light defaults to white and the page
// to 0, so several elements without "pageIdx" all land on page 0 and are spread out later by
// renumberDuplicatePages.
void readImages(rapidjson::Value& images, RclHolder& holder) {
    if (!images.IsArray()) {
        return;
    }
    for (rapidjson::Value& element : images.GetArray()) {
        uint32_t light = kLightWhite;
        if (!uintFromJson(element, light, "light")) {
            // Set again so that a failed read counts as white, whatever the call left in the
            // variable.
            light = kLightWhite;
        }
        uint32_t page = 0;
        uintFromJson(element, page, "pageIdx");
        TRawImageContainer image{};
        if (!InitFromBufferJson(GetMember(element, "data"), image, &holder)) {
            // A failed read may have filled part of the image, so it is released before the
            // element is skipped.
            Delete(image);
            continue;
        }
        TResultContainer container{};
        container.result_type = kRawImage;
        container.light = light;
        container.page_idx = static_cast<int32_t>(page);
        container.buf_length = kPayloadWord;
        // A shallow copy: the heap record takes over the pointers of the local image, which
        // therefore must not be deleted after this point. The holder then receives the container
        // with ownership.
        container.buffer = new TRawImageContainer(image);
        holder.addWithOwnership(container);
    }
}

// Takes any object with a "List" array, which is why it serves both the request itself and its
// "ContainerList" member.
void readContainers(rapidjson::Value& value, RclHolder& holder) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return;
    }
    rapidjson::Value& list = GetMember(value, "List");
    if (!list.IsArray()) {
        return;
    }
    for (rapidjson::Value& element : list.GetArray()) {
        TResultContainer container{};
        FromJson(element, container, &holder);
        // The type, not the reader's result, decides. A container starts zeroed, so a type of 0
        // means none was read, and whatever else was read into it is cleared instead of added.
        if (container.result_type != 0) {
            holder.addWithOwnership(container);
        } else {
            Clear(&container);
        }
    }
}

// Wraps one image in a graphics list with a single field. The image is decoded before anything in
// the holder changes, so an absent or unreadable portrait leaves an existing container of this
// type in place.
void readPortrait(rapidjson::Value& request, const char* name, int32_t type, RclHolder& holder) {
    if (!request.HasMember(name)) {
        return;
    }
    auto* const fields = new TDocGraphicField[1]();
    fields[0].FieldType = kPortraitField;
    TRawImageContainer image{};
    if (!InitFromBufferJson(request[name], image, nullptr)) {
        Delete(image);
        delete[] fields;
        return;
    }
    // The field takes over the image's pointers along with its bytes, so the local is not deleted
    // on this path, unlike on the failing one.
    std::memcpy(&fields[0].image, &image, sizeof(image));
    auto* const graphics = new TDocGraphicsInfo{};
    graphics->nFields = 1;
    graphics->pArrayFields = fields;
    // The older container goes before the new one is added; in the reverse order the new portrait
    // would be removed too.
    holder.remove(type);
    TResultContainer container{};
    container.result_type = type;
    container.buf_length = kPayloadWord;
    container.buffer = graphics;
    holder.addWithOwnership(container);
}

void readChipData(rapidjson::Value& request, RclHolder& holder) {
    if (!request.HasMember("dtc")) {
        return;
    }
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    // A successful decode with no bytes is also turned away, so no empty container is added.
    // Deleting a null pointer below does nothing.
    if (!FromBase64(request["dtc"], bytes, length) || bytes == nullptr || length == 0) {
        delete[] bytes;
        return;
    }
    TResultContainer container{};
    container.result_type = kChipCertificates;
    // The buffer is the plain byte block, so the length is its real size and not the fixed word
    // used for the record payloads above.
    container.buf_length = static_cast<uint32_t>(length);
    container.buffer = bytes;
    holder.addWithOwnership(container);
}

// Images of one page share a page index; a later image with an index already taken gets the next
// free one.
void renumberDuplicatePages(RclHolder& holder) {
    std::vector<TResultContainer*> images;
    for (TResultContainer* const container :
         holder.getRcList(kRawImage, static_cast<eZAVO_Lights>(kLightWhite))) {
        // Image records keep their exposure in the XML_length word.
        if (container->XML_length == 0) {
            images.push_back(container);
        }
    }
    // All taken indexes are gathered before any image is renumbered. With pages 0, 0, 1 the second
    // image gets 2; renumbering during the first pass would give it 1 and push the third image off
    // its own page.
    std::set<int32_t> used;
    std::vector<TResultContainer*> duplicates;
    for (TResultContainer* const image : images) {
        if (used.insert(image->page_idx).second) {
            continue;
        }
        duplicates.push_back(image);
    }
    int32_t next = 0;
    for (TResultContainer* const duplicate : duplicates) {
        while (used.count(next) != 0) {
            ++next;
        }
        duplicate->page_idx = next;
        // The new index is not entered in the set, so this step is what keeps two duplicates
        // apart. With pages 0, 0, 0, 1, 3 the duplicates get 2 and then, after 3 is passed over,
        // 4.
        ++next;
    }
}

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

Size sizeOf(const TResultContainer& container) {
    const auto* const image = static_cast<const TRawImageContainer*>(container.buffer);
    if (image == nullptr || image->bmi == nullptr) {
        return {};
    }
    return {image->bmi->bmiHeader.biWidth, image->bmi->bmiHeader.biHeight};
}

// Tells whether an image takes part in the size comparison: a header without pixel data is not
// enough.
bool hasPixels(const TResultContainer& container) {
    const auto* const image = static_cast<const TRawImageContainer*>(container.buffer);
    return image != nullptr && image->bmi != nullptr && image->bits != nullptr;
}

// Within a page, images whose size differs from the page's white image are dropped. A page without
// a white image of known size is left alone.
void matchPageSizes(RclHolder& holder) {
    std::vector<int32_t> pages;
    for (const TResultContainer* const container : holder.getRcList()) {
        if (container->page_idx != kNoPage &&
            std::find(pages.begin(), pages.end(), container->page_idx) == pages.end()) {
            pages.push_back(container->page_idx);
        }
    }
    for (const int32_t page : pages) {
        // Records are copied out of the holder, so the removal loop at the end does not walk a
        // list that is changing under it.
        std::vector<TResultContainer> images;
        for (const TResultContainer* const container : holder.getRcList(kRawImage)) {
            if (container->page_idx == page) {
                images.push_back(*container);
            }
        }
        std::vector<Size> sizes;
        for (const TResultContainer& image : images) {
            if (hasPixels(image)) {
                sizes.push_back(sizeOf(image));
            }
        }
        // Pages with no images or with one size end here. On an empty vector all_of is true
        // without calling the lambda, so front() is not reached.
        if (std::all_of(sizes.begin(), sizes.end(),
                        [&](const Size& size) { return size == sizes.front(); })) {
            continue;
        }
        Size reference;
        bool found = false;
        // The order of the white group decides which image sets the size: the first one with both
        // dimensions non-zero. The inner break leaves only the loop over images, hence the second
        // test of found.
        for (const eZAVO_Lights light : quorvex::light::whiteGroup()) {
            for (const TResultContainer& image : images) {
                if (image.light != static_cast<uint32_t>(light) || image.buffer == nullptr) {
                    continue;
                }
                reference = sizeOf(image);
                if (reference.width != 0 && reference.height != 0) {
                    found = true;
                    break;
                }
            }
            if (found) {
                break;
            }
        }
        if (!found) {
            continue;
        }
        for (const TResultContainer& image : images) {
            // With a white image of 1000 by 700, another of 500 by 350 is removed. An image
            // without a header counts as 0 by 0 and goes too, although it had no part in the
            // comparison above.
            if (!(sizeOf(image) == reference)) {
                holder.remove(image);
            }
        }
    }
}

bool useVizora(rapidjson::Value& request) {
    rapidjson::Value& parameters = GetMember(request, "processParam");
    // Membership is checked before indexing because RapidJSON's operator[] asserts on a missing
    // name. Only the JSON literal true switches the portraits on; 1 or "true" does not.
    if (!parameters.IsObject() || !parameters.HasMember("useVizora")) {
        return false;
    }
    return parameters["useVizora"].IsTrue();
}

}  // namespace

bool FromJson(rapidjson::Value& request, RclHolder& holder) {
    if (!request.IsObject()) {
        return false;
    }
    if (request.HasMember("imagesList")) {
        readImages(request["imagesList"], holder);
    }
    if (request.HasMember("images")) {
        readImages(request["images"], holder);
    }
    if (request.HasMember("List")) {
        readContainers(request, holder);
    }
    if (request.HasMember("ContainerList")) {
        readContainers(request["ContainerList"], holder);
    }
    // Portraits come after the containers, so one given directly in the request replaces a
    // container of the same type loaded from a list.
    if (useVizora(request)) {
        readPortrait(request, "livePortrait", kLivePortrait, holder);
        readPortrait(request, "extPortrait", kExtPortrait, holder);
    }
    readChipData(request, holder);
    // Both page steps need the complete set of images. Renumbering goes first, since it decides
    // which images matchPageSizes compares as one page.
    renumberDuplicatePages(holder);
    matchPageSizes(holder);
    return true;
}

bool FromJson(const std::string& text, RclHolder& holder) {
    rapidjson::Document document = ReadString(text);
    return FromJson(document, holder);
}

}  // namespace common::container::json

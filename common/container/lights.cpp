// Light names and groups, and the page-image search by light family. The search borrows the
// list into a holder so it can use the holder's light lookups; nothing is copied or freed.
#include "common/container/lights.h"

#include <algorithm>

#include "common/container/container_copy.h"
#include "common/container/rcl_holder.h"

namespace quorvex::light {

namespace {

// Keeps two ordered light families and answers questions about them: which family a light is in,
// what a light is called, and which page image best stands in for a wanted light. Each family is a
// static list built on the first call and shared by const reference inside the file, while the
// public functions return copies that a caller may change. The image search tries the exact light
// first and then falls back to the families. Fixed lists of result types, independent of the
// lights, come last.
std::vector<eZAVO_Lights> const& white() {
    static std::vector<eZAVO_Lights> const group{ZAVO_Light_White_Full,  ZAVO_Light_White_Front,
                                                 ZAVO_Light_White_Side,  ZAVO_Light_White_Top,
                                                 ZAVO_Light_Transmitted, ZAVO_Light_White_Special};
    return group;
}

std::vector<eZAVO_Lights> const& infrared() {
    static std::vector<eZAVO_Lights> const group{ZAVO_Light_IR_Full,        ZAVO_Light_IR_Front,
                                                 ZAVO_Light_IR_Side,        ZAVO_Light_IR_Top,
                                                 ZAVO_Light_Transmitted_IR, ZAVO_Light_IR_870_Obl};
    return group;
}

// The image of the first record found, or null (also when it carries an image file).
TRawImageContainer* firstImage(std::vector<TResultContainer*> const& found) {
    return found.empty() ? nullptr : common::container::rawImageOf(*found.front());
}

}  // namespace

std::vector<eZAVO_Lights> whiteGroup() {
    return white();
}

std::vector<eZAVO_Lights> irGroup() {
    return infrared();
}

std::vector<eZAVO_Lights> irExGroup() {
    // Takes a copy, since the list behind infrared() is shared by all later calls. The result has
    // seven lights.
    std::vector<eZAVO_Lights> group = infrared();
    group.push_back(ZAVO_Light_White_Gray);
    return group;
}

std::vector<eZAVO_Lights> whiteAndIrGroup() {
    // Gives twelve lights, six of each family. generateImagesContainer sorts page images by this
    // order, so reordering a family also reorders the images it writes.
    return unite(white(), infrared());
}

std::vector<eZAVO_Lights> unite(std::vector<eZAVO_Lights> const& first,
                                std::vector<eZAVO_Lights> const& second) {
    std::vector<eZAVO_Lights> united;
    united.reserve(first.size() + second.size());
    united.insert(united.end(), first.begin(), first.end());
    united.insert(united.end(), second.begin(), second.end());
    return united;
}

bool contains(std::vector<eZAVO_Lights> const& lights, eZAVO_Lights light) {
    return std::find(lights.begin(), lights.end(), light) != lights.end();
}

std::vector<eZAVO_Lights> lightGroup(eZAVO_Lights light) {
    // The two families share no light, so it does not matter which is tested first. IR_Top gives
    // the six infrared lights; UV is in neither list and gives a list holding just UV.
    if (contains(white(), light)) {
        return white();
    }
    if (contains(infrared(), light)) {
        return infrared();
    }
    return {light};
}

bool IsWhite(TResultContainer* container) {
    // The light word is compared as one value and not masked, so a word that merely shares bits
    // with a white light, without equalling one of the six, gives false.
    return contains(white(), static_cast<eZAVO_Lights>(container->light));
}

std::string LightToString(eZAVO_Lights light) {
    switch (light) {
        case ZAVO_Light_OFF:
            return "OFF";
        case ZAVO_Light_White_Top:
            return "White_Top";
        case ZAVO_Light_White_Side:
            return "White_Side";
        case ZAVO_Light_White_Full:
            return "White_Full";
        case ZAVO_Light_IR_Top:
            return "IR_Top";
        case ZAVO_Light_IR_Side:
            return "IR_Side";
        case ZAVO_Light_IR_Full:
            return "IR_Full";
        case ZAVO_Light_Transmitted:
            return "Transmitted";
        case ZAVO_Light_Transmitted_IR:
            return "Transmitted_IR";
        case ZAVO_Light_UV:
            return "UV";
        case ZAVO_Light_IR_Luminescence:
            return "IR_Luminescence";
        case ZAVO_Light_AXIAL_White_Full:
            return "AXIAL_White_Full";
        case ZAVO_Light_AntiStokes:
            return "AntiStokes";
        case ZAVO_Light_UVC:
            return "UVC";
        case ZAVO_Light_UVB:
            return "UVB";
        case ZAVO_Light_White_Obl:
            return "White_Obl";
        case ZAVO_Light_White_Special:
            return "White_Special";
        case ZAVO_Light_White_Front:
            return "White_Front";
        case ZAVO_Light_IR_Front:
            return "IR_Front";
        case ZAVO_Light_White_Gray:
            return "White_Gray";
        case ZAVO_Light_OVD:
            return "OVD";
        case ZAVO_Light_White_Holo:
            return "White_Holo";
        case ZAVO_Light_IR_870_Obl:
            return "IR_870_Obl";
    }
    // Reached by values that match no case, such as a combined light word, because the switch has
    // no default label.
    return "<unknown>";
}

TRawImageContainer* findImageUsingLightGroup(TResultContainerList const& list, eZAVO_Lights light,
                                             bool grayForIr, bool grayForWhite, bool irForWhite,
                                             bool whiteForIr) {
    common::container::RclHolder const holder(list, true);
    constexpr int pageImage = ZAVO_ResultType_RawImage;

    // firstImage looks at the front record alone. If that record has no raw image, the search
    // moves on to the family even when a later record of the exact light has one.
    if (TRawImageContainer* exact = firstImage(holder.getRcList(pageImage, light))) {
        return exact;
    }
    if (contains(white(), light)) {
        // A copy that the flags can widen. Grey goes before the whole family and infrared after
        // it, so with both flags set the list has 1 + 6 + 6 = 13 lights, looked up in a single
        // call.
        std::vector<eZAVO_Lights> search = white();
        if (grayForWhite) {
            search.insert(search.begin(), ZAVO_Light_White_Gray);
        }
        if (irForWhite) {
            search.insert(search.end(), infrared().begin(), infrared().end());
        }
        if (TRawImageContainer* found = firstImage(holder.getRcList(pageImage, search))) {
            return found;
        }
    }
    if (contains(infrared(), light)) {
        // Unlike the white branch, infrared runs separate lookups, so a step that yields no raw
        // image still lets the next one try. Grey comes after the family here, and the white
        // family is the last resort.
        if (TRawImageContainer* found = firstImage(holder.getRcList(pageImage, infrared()))) {
            return found;
        }
        if (grayForIr) {
            if (TRawImageContainer* found = firstImage(holder.getRcList(pageImage, ZAVO_Light_White_Gray))) {
                return found;
            }
        }
        if (whiteForIr) {
            if (TRawImageContainer* found = firstImage(holder.getRcList(pageImage, white()))) {
                return found;
            }
        }
    }
    // A light of neither family, such as UV, gets here as soon as the exact lookup fails; the
    // flags have no effect on it.
    return nullptr;
}

}  // namespace quorvex::light

namespace common::container {

std::vector<int> documentInfoContainerTypes() {
    // 37 is the type of the record that generateImagesContainer writes.
    return {15, 36, 37, 33, 16, 98, 51, 95, 75, 82, 111};
}

std::vector<int> rfidContainerTypes() {
    return {101, 102, 103, 104, 105, 48, 109};
}

std::vector<int> mrzContainerTypes() {
    return {3, 7, 87, 66, 61};
}

std::vector<int> processCommonContainerTypes() {
    return {35, 32, 38, 34};
}

bool isRfidContainer(int type) {
    // Type 103 gives true and type 6 false. generateImagesContainer spells out the same seven
    // types in a condition of its own, so a change to the list has to be made there too.
    std::vector<int> const types = rfidContainerTypes();
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace common::container

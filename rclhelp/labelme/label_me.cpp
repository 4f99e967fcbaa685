// LabelMe annotation objects from result holders and document outlines read back from them.
#include "rclhelp/labelme/label_me.h"

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <utility>

#include "common/container/cv/rect_utils.h"
#include "common/container/fields/text_doc.h"
#include "common/container/jsoncpp_values.h"
#include "common/container/records_position.h"
#include "common/container/records_text.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"
#include "rclhelp/document/bounds.h"
#include "rclhelp/image_geometry.h"

namespace rclhelp::labelMe {
namespace {

// Turns document positions and MRZ symbol boxes into labelled polygons in a JSON annotation, and
// reads such polygons back as point lists. The writers take the image size from the same page as
// the positions or the text and write nothing for an image without width. All polygons are built
// by one helper, which fixes the layout that getShapes later expects. Reading goes through
// getShapes, which filters by label and point count; getDocumentsPosition uses it for four-point
// document outlines.
constexpr int kRawImage = 1;
constexpr int kMrzText = 3;
constexpr int kMrzLinesField = 51;

struct ImageInfo {
    // The zero defaults matter: callers take a width of 0 as the sign that there is no usable
    // image.
    int resolution = 0;
    tagSIZE size{0, 0};
};

ImageInfo imageInfo(TResultContainerList const& list) {
    ImageInfo info;
    imageParameters(list, info.resolution, info.size);
    return info;
}

void setImageKeys(Json::Value& annotation, tagSIZE size) {
    annotation["ver"] = 1;
    annotation["imagePath"] = "WHITE.JPG";
    annotation["imageHeight"] = size.cy;
    annotation["imageWidth"] = size.cx;
}

Json::Value point(int x, int y) {
    Json::Value p(Json::arrayValue);
    p.append(x);
    p.append(y);
    return p;
}

Json::Value polygon(char const* label, std::initializer_list<std::pair<int, int>> points) {
    Json::Value shape(Json::objectValue);
    shape["shape_type"] = "polygon";
    shape["label"] = label;
    // The assignment returns a reference to the stored member, so the points appended below land
    // in the shape itself and not in a temporary array.
    Json::Value& list = shape["points"] = Json::Value(Json::arrayValue);
    for (auto const& [x, y] : points) {
        list.append(point(x, y));
    }
    return shape;
}

}  // namespace

void generateDocPosition(common::container::RclHolder const& images,
                         common::container::RclHolder const& positions, std::string const& name,
                         Json::Value& annotations) {
    if (!images.hasRc(kRawImage)) {
        return;
    }
    for (int const page : getPages(static_cast<TResultContainerList const&>(positions))) {
        common::container::RclHolder const pageImages(images.getRcListByPage(page), true);
        tagSIZE const size = imageInfo(pageImages).size;
        // This ends the whole function, not just the page. Annotations written for earlier pages
        // remain, and later pages get none.
        if (size.cx == 0) {
            return;
        }
        common::container::RclHolder pagePositions;
        std::vector<TResultContainer> const onPage =
            filterByListId(positions.getContainers(), static_cast<unsigned>(page));
        pagePositions.addNoCopy(onPage);
        std::vector<TBoundsResult*> const bounds =
            rclhelp::bounds::getBoundsResult(pagePositions, static_cast<eBoundsResultStatus>(0));

        // Page 0 keeps the plain name. For the name "a.json", page 2 is stored under
        // "page2/a.json".
        std::string const key = page == 0 ? name : "page" + std::to_string(page) + "/" + name;
        // An entry already present under this key is reused: its image keys are overwritten, while
        // its shapes stay and the new outlines are appended to them.
        Json::Value& annotation = annotations[key];
        setImageKeys(annotation, size);
        annotation["imageData"] = Json::Value();
        // Position corners count rows from the bottom of the image; annotations from the top.
        int const h = size.cy;
        for (TBoundsResult const* const b : bounds) {
            // Subtracting from the height turns the vertical axis over. With a height of 1000, a
            // corner at y 900 is written as 100 and one at y 0 as 1000. The corners go round the
            // outline, so the polygon does not cross itself. The first append turns the missing
            // "shapes" value into an array; a page without bounds gets no such key here.
            annotation["shapes"].append(polygon("Document", {{b->LeftBottom.x, h - b->LeftBottom.y},
                                                             {b->RightBottom.x, h - b->RightBottom.y},
                                                             {b->RightTop.x, h - b->RightTop.y},
                                                             {b->LeftTop.x, h - b->LeftTop.y}}));
        }
    }
}

void generateImageInfo(common::container::RclHolder const& holder, Json::Value& annotation) {
    TResultContainerList const& list = holder;
    if (list.Count == 0) {
        return;
    }
    ImageInfo const info = imageInfo(list);
    // Both early exits come before the first write, so the annotation is left exactly as it was.
    if (info.size.cx == 0) {
        return;
    }
    setImageKeys(annotation, info.size);
    annotation["resolution"] = info.resolution;
    annotation["imageData"] = Json::Value();
}

void generateMrzLines(common::container::RclHolder const& holder, Json::Value& annotation) {
    // The page holders must stay alive to the end of the function, because withMrz points at one
    // of them and the text field is looked up through it.
    RclHolders const pages = splitByPage(holder);
    common::container::RclHolder const* withMrz = nullptr;
    for (auto const& page : pages) {
        if (page->hasRc(kMrzText)) {
            withMrz = page.get();
            break;
        }
    }
    if (withMrz == nullptr) {
        return;
    }
    TDocVisualExtendedField const* const field = common::textdoc::getField(
        *withMrz, static_cast<eZAVO_ResultType>(kMrzText), static_cast<eVisualFieldType>(kMrzLinesField));
    if (field == nullptr) {
        return;
    }
    // Only the chosen page is passed on, so the image size belongs to the page whose symbol boxes
    // are written below.
    generateImageInfo(*withMrz, annotation);

    Json::Value& shapes = annotation["shapes"];
    if (shapes.isArray()) {
        // The index moves on only when nothing is removed, because a removal shifts the later
        // shapes down by one. From mrzString, Document, mrzString the first is removed at 0,
        // Document is kept at 0 and the last is removed at 1.
        for (Json::ArrayIndex i = 0; i < shapes.size();) {
            Json::Value const& shape = shapes[i];
            if (shape.isObject() && shape["label"].isString() && shape["label"].asString() == "mrzString") {
                Json::Value removed;
                shapes.removeIndex(i, &removed);
            } else {
                ++i;
            }
        }
    }
    // Old MRZ shapes are already gone at this point, so a field without lines leaves none behind
    // from an earlier run.
    if (field->StringsResult == nullptr) {
        return;
    }
    for (int32_t s = 0; s < field->StringsCount; ++s) {
        TStringResultSDK const& line = field->StringsResult[s];
        // A line without symbols has no first and last symbol to outline.
        if (line.SymbolsCount == 0 || line.StringResult == nullptr) {
            continue;
        }
        tagRECT const first = line.StringResult[0].SymbolRect;
        tagRECT const last = line.StringResult[line.SymbolsCount - 1].SymbolRect;
        // The left edge comes from the first symbol and the right edge from the last, so a slanted
        // line gives a slanted polygon and not an upright box.
        shapes.append(polygon("mrzString", {{first.left, first.top},
                                            {first.left, first.bottom},
                                            {last.right, last.bottom},
                                            {last.right, last.top}}));
    }
}

int getShapes(Json::Value& annotation, std::vector<std::vector<cv::Point_<int>>>& out,
              std::string const& label, unsigned long expected) {
    // Reading through a const reference matters: the non-const operator[] of JsonCpp would insert
    // a null "shapes" member into the caller's annotation when it is missing.
    Json::Value const& source = annotation;
    Json::Value const& shapes = source.isObject() ? source["shapes"] : Json::Value::nullSingleton();
    for (Json::ArrayIndex i = 0; shapes.isArray() && i < shapes.size(); ++i) {
        Json::Value const& shape = shapes[i];
        Json::Value const& shapeLabel = shape.isObject() ? shape["label"] : Json::Value::nullSingleton();
        // JsonCpp cannot convert objects and arrays to a string and would raise an error, so such
        // labels count as empty. They match only when the caller asks for every shape.
        std::string const text =
            shapeLabel.isObject() || shapeLabel.isArray() ? std::string() : shapeLabel.asString();
        if (!label.empty() && text != label) {
            continue;
        }
        std::vector<std::vector<float>> pairs;
        common::jsoncpp::convert(shape.isObject() ? shape["points"] : Json::Value::nullSingleton(), pairs);
        // The count is tested only for shapes that match the label. A mismatch also discards the
        // points found so far, including any the caller had in the vector before the call.
        if (expected != 0 && pairs.size() != expected) {
            out.clear();
            return 1;
        }
        std::vector<cv::Point_<int>> points;
        common::utils::convert(pairs, points);
        out.push_back(std::move(points));
    }
    return out.empty() ? 1 : 0;
}

void getDocumentsPosition(Json::Value& annotation, std::vector<std::vector<cv::Point_<float>>>& out) {
    out.clear();
    std::vector<std::vector<cv::Point_<int>>> shapes;
    // The return code can be ignored, because a failure leaves the local list empty. One
    // "Document" shape with five points therefore gives an empty result even if the others have
    // four.
    getShapes(annotation, shapes, "Document", 4);
    out.resize(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        for (cv::Point_<int> const& p : shapes[i]) {
            out[i].emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
    }
}

void convert(std::vector<std::pair<std::vector<cv::Point_<int>>, float>>& polygons,
             std::vector<std::pair<cv::Rect_<float>, float>>& boxes) {
    boxes.clear();
    for (auto const& [points, score] : polygons) {
        // For integer points OpenCV counts both border pixels: x from 10 to 20 gives a width of
        // 11. The box is computed in integers and only then turned into floats.
        boxes.emplace_back(cv::Rect_<float>(cv::boundingRect(points)), score);
    }
}

}  // namespace rclhelp::labelMe

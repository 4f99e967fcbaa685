// The object-annotation file written beside an image: the rectangles found on it as text objects
// in the PASCAL VOC layout (annotation, size, object, bndbox), in a file named after the image.
#include <tinyxml2.h>

#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

#include "common/fs/file_ops.h"
#include "common/fs/path.h"
#include "common/processing/xml/xml_elements.h"
#include "common/processing/xml/xml_serializer.h"

void XmlSerializerInternal::makeXML(std::vector<cv::Rect_<int>> const& rects, cv::Size_<int> const& size,
                                    std::string const& imagePath, int depth) {
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLElement* root = doc.NewElement("annotation");
    root->SetAttribute("verified", "yes");

    common::fs::Path image(imagePath);
    if (common::fs::isDir(image)) {
        image.add(common::fs::Path("WHITE.JPG"));
    }
    AddElement(&doc, "folder", image.getPathBase().getFileNameBase().c_str(), root);
    AddElement(&doc, "filename", image.getFileName().c_str(), root);
    AddElement(&doc, "path", image.toString().c_str(), root);
    tinyxml2::XMLElement* source = AddElement(&doc, "source", root);
    AddElement(&doc, "database", "Unknown", source);
    tinyxml2::XMLElement* dimensions = AddElement(&doc, "size", root);
    AddElement(&doc, "width", size.width, dimensions);
    AddElement(&doc, "height", size.height, dimensions);
    AddElement(&doc, "depth", depth, dimensions);
    AddElement(&doc, "segmented", "0", root);
    for (cv::Rect_<int> const& rect : rects) {
        tinyxml2::XMLElement* object = AddElement(&doc, "object", root);
        AddElement(&doc, "name", "text", object);
        AddElement(&doc, "pose", "Unspecified", object);
        AddElement(&doc, "truncated", "0", object);
        AddElement(&doc, "difficult", "0", object);
        tinyxml2::XMLElement* box = AddElement(&doc, "bndbox", object);
        AddElement(&doc, "xmin", rect.x, box);
        AddElement(&doc, "ymin", rect.y, box);
        AddElement(&doc, "xmax", rect.x + rect.width, box);
        AddElement(&doc, "ymax", rect.y + rect.height, box);
    }
    doc.InsertFirstChild(root);

    common::fs::Path output = image.getPathBase();
    output.add(common::fs::Path(image.getFileNameBase()));
    // A file that cannot be written is no failure the caller hears of.
    doc.SaveFile((output.toString() + ".xml").c_str(), false);
}

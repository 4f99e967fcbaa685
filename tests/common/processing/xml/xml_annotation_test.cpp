// The object-annotation file written beside an image, read back with Python's xml.etree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

#include "common/processing/xml/xml_serializer.h"
#include "common/processing/xml/xml_test_support.h"
#include "support/tools.h"

namespace {

using paravon_test::TempDir;

// Folder, file name, path, size and the boxes of the annotation file, one item per line.
std::string readBack(const std::string& file) {
    // The script sits in double quotes for the shell and therefore uses single quotes inside; the
    // file path arrives as its first argument. An absent element prints as None, so it shows up in
    // the compared output instead of vanishing.
    auto const result = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET\n"
        "r = ET.parse(sys.argv[1]).getroot()\n"
        "print(r.tag, r.get('verified'))\n"
        "for n in ('folder', 'filename', 'path', 'source/database', 'segmented'): print(r.findtext(n))\n"
        "print(*[r.findtext('size/' + n) for n in ('width', 'height', 'depth')])\n"
        "for o in r.findall('object'):\n"
        "    print(o.findtext('name'), o.findtext('pose'), o.findtext('truncated'), o.findtext('difficult'),"
        " *[o.findtext('bndbox/' + n) for n in ('xmin', 'ymin', 'xmax', 'ymax')])\n\" '" +
        file + "'");
    // This check does not stop the test, so the caller still compares whatever was printed.
    EXPECT_TRUE(result.ok) << file;
    return result.output;
}

// Boxes are written as corners: x 10 with width 30 gives xmax 40, and y 20 with height 40 gives
// ymax 60. The second box keeps its negative xmin of -5 and ends at 1, so nothing is clipped to
// the image.
TEST(XmlAnnotation, RectanglesBesideTheImage) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("set").c_str(), 0700), 0);
    std::string const image = dir.file("set/img001.jpg");
    XmlSerializerInternal::makeXML({cv::Rect(10, 20, 30, 40), cv::Rect(-5, 0, 6, 7)}, cv::Size(640, 480),
                                   image, 3);
    std::string const file = dir.file("set/img001.xml");
    EXPECT_EQ(readBack(file), "annotation yes\nset\nimg001.jpg\n" + image +
                                  "\nUnknown\n0\n640 480 3\ntext Unspecified 0 0 10 20 40 60\n"
                                  "text Unspecified 0 0 -5 0 1 7\n");
    xml_test::expectWellFormed(paravon_test::readFile(file));
    // Indented, without a declaration.
    std::string const text = paravon_test::readFile(file);
    // Searching backwards from position 0 can match only at the very start, so a declaration
    // before the root would fail here.
    EXPECT_EQ(text.rfind("<annotation verified=\"yes\">\n    <folder>set</folder>\n", 0), 0u) << text;
}

// When the path is a folder, the annotation goes inside it and names WHITE.JPG, though the test
// creates no such image.
TEST(XmlAnnotation, AFolderStandsForItsWhiteImage) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("set").c_str(), 0700), 0);
    XmlSerializerInternal::makeXML({}, cv::Size(3, 2), dir.file("set"), 1);
    std::string const file = dir.file("set/WHITE.xml");
    EXPECT_EQ(readBack(file),
              "annotation yes\nset\nWHITE.JPG\n" + dir.file("set/WHITE.JPG") + "\nUnknown\n0\n3 2 1\n");
    EXPECT_EQ(paravon_test::readFile(file).find("<object"), std::string::npos);
}

// The parent folder does not exist; the call must return normally and must not create it.
TEST(XmlAnnotation, AnUnwritableFolderWritesNothing) {
    TempDir dir;
    XmlSerializerInternal::makeXML({cv::Rect(1, 1, 1, 1)}, cv::Size(3, 2), dir.file("missing/img.png"), 1);
    EXPECT_FALSE(paravon_test::runTool("test -e '" + dir.file("missing") + "'").ok);
}

}  // namespace

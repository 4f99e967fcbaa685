// MRZ corner geometry: templates in millimetres, quadrangles from the recognised symbols, and the
// perspective mapping from one to the other. Degenerate inputs (no MRZ lines, a format without a
// template, no symbol height) answer "unknown" instead of dividing by zero.
#include "common/document/mrz_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/rcl_holder.h"
#include "common/log/provider.h"
#include "rclhelp/container_list.h"

namespace MRZAnalyze {

namespace {

// The result types under which the text and the detector record are looked up in a result list.
constexpr int kMrzText = 3;
constexpr int kMrzDetector = 87;
constexpr uint16_t kMrzLinesField = 51;
// An internal format number for a one-line MRZ on the smallest document. getRealDocPos uses it to
// pick the layout but reports the detected format in its results.
constexpr int kOneLineID1 = 1000;

// One row of the template table. Heights are measured upward from the bottom edge of the document,
// so bandUpper is larger than bandLower, the reverse of image coordinates.
struct Layout {
    float docWidth;
    float docHeight;
    float mrzWidth;
    float centre;  // the MRZ's vertical centre with line metrics
    float bandLower;
    float bandUpper;
    bool hasBand;

    // The MRZ is centred across the document, in single precision like the stored templates.
    float left() const { return (docWidth - mrzWidth) / 2.0f; }
    // With a document of 85.6 and an MRZ of 77.7, left is 3.95 and right is 81.65.
    float right() const { return left() + mrzWidth; }
};

// Fills the layout for a known format. For an unknown one it returns false and leaves the layout
// as it was, so callers must test the answer before using the numbers.
bool layoutOf(int format, Layout& layout) {
    switch (format) {
        case 0:
            layout = {85.6f, 54.0f, 77.7f, 11.5f, 6.08f, 16.92f, true};
            return true;
        case 1:
            layout = {105.0f, 74.0f, 93.3f, 12.575f, 8.37f, 16.78f, true};
            return true;
        case 2:
            layout = {125.0f, 88.0f, 114.0f, 12.575f, 8.185f, 16.965f, true};
            return true;
        case 5:
            // The two-page spread, its MRZ placed as on the ID-3 data page.
            layout = {125.0f, 176.0f, 114.0f, 12.575f, 8.185f, 16.965f, false};
            return true;
        case kOneLineID1:
            // The centre is 0 because it is not read for this format: getIDParam keeps the fixed
            // band and skips the line metrics.
            layout = {85.6f, 54.0f, 77.7f, 0.0f, 5.795f, 8.745f, false};
            return true;
        default:
            return false;
    }
}

// Resizing keeps points that are already there and adds zero points for the rest. Functions that
// call this first and then give up still leave four points that can be indexed.
void sizeToFour(std::vector<cv::Point2f>& points) {
    points.resize(4);
}

// One MRZ line: its symbols in reading order.
struct Line {
    // Borrowed from the text field, so a Line is valid only as long as that field. linesOf admits
    // no line with a count of 0, which is what makes last() valid.
    TSymbolResult const* symbols;
    uint32_t count;
    TSymbolResult const& first() const { return symbols[0]; }
    TSymbolResult const& last() const { return symbols[count - 1]; }
};

// The lines of the MRZ-lines field that hold symbols; lines without symbols have no ends to
// measure and are left out.
std::vector<Line> linesOf(TDocVisualExtendedField const& field) {
    std::vector<Line> lines;
    if (field.StringsResult == nullptr) {
        return lines;
    }
    for (int32_t i = 0; i < field.StringsCount; ++i) {
        TStringResultSDK const& line = field.StringsResult[i];
        if (line.SymbolsCount > 0 && line.StringResult != nullptr) {
            lines.push_back({line.StringResult, line.SymbolsCount});
        }
    }
    return lines;
}

// The MRZ-lines field: the first field whose type (low 16 bits of the type word) is 51.
TDocVisualExtendedField* mrzLinesField(TDocVisualExtendedInfo& text) {
    if (text.pArrayFields == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < text.nFields; ++i) {
        if (text.pArrayFields[i].wFieldType == kMrzLinesField) {
            return &text.pArrayFields[i];
        }
    }
    return nullptr;
}

// The first candidate alone decides what a symbol counts as; the others are not consulted.
uint32_t codeOf(TSymbolResult const& symbol) {
    return symbol.ListOfCandidates[0].SymbolCode;
}
bool isDigit(TSymbolResult const& symbol) {
    return codeOf(symbol) >= '0' && codeOf(symbol) <= '9';
}
// These characters are left out of the width average in edgeAverages, where they would pull it
// below the width of an ordinary symbol. Their heights still count.
bool isNarrow(TSymbolResult const& symbol) {
    uint32_t const code = codeOf(symbol);
    return code == '1' || code == 'F' || code == 'I';
}
float heightOf(TSymbolResult const& symbol) {
    return static_cast<float>(symbol.SymbolRect.bottom - symbol.SymbolRect.top);
}
float widthOf(TSymbolResult const& symbol) {
    return static_cast<float>(symbol.SymbolRect.right - symbol.SymbolRect.left);
}
float centreX(TSymbolResult const& symbol) {
    return static_cast<float>(symbol.SymbolRect.left + symbol.SymbolRect.right) / 2.0f;
}

// The outer symbols of the MRZ, with the 180-degree case (first symbol right of the last) turned
// round so that the corners come out top-left first either way.
struct OuterSymbols {
    TSymbolResult const* topLeft;
    TSymbolResult const* topRight;
    TSymbolResult const* bottomRight;
    TSymbolResult const* bottomLeft;
};

// Needs at least one line. When the page is upside down, the first symbol of the first line lies
// at the bottom right of the image. The two swaps exchange opposite corners, so the result becomes
// last line's last, last line's first, first line's first, first line's last.
OuterSymbols outerSymbols(std::vector<Line> const& lines) {
    if (lines.size() == 1) {
        TSymbolResult const* a = &lines.front().first();
        TSymbolResult const* b = &lines.front().last();
        if (b->SymbolRect.left < a->SymbolRect.left) {
            std::swap(a, b);
        }
        // With one line the same two symbols serve as both the top and the bottom corners.
        return {a, b, b, a};
    }
    TSymbolResult const* f0 = &lines.front().first();
    TSymbolResult const* l0 = &lines.front().last();
    TSymbolResult const* fl = &lines.back().first();
    TSymbolResult const* ll = &lines.back().last();
    if (f0->SymbolRect.left > l0->SymbolRect.left) {
        std::swap(f0, ll);
        std::swap(l0, fl);
    }
    return {f0, l0, ll, fl};
}

// The walk of the edge averages over the columns in `columns` order.
template <class Columns>
void edgeAverages(std::vector<Line> const& lines, Columns const& columns, float& width, float& height,
                  float ratio, int maxSamples) {
    // Two counters run side by side. Each visited symbol adds to the height, but only those that
    // are not narrow add to the width and use up maxSamples, so narrow symbols lengthen the walk.
    // With three lines, a limit of 4 and no narrow symbol, the first column gives three samples
    // and the second gives the last.
    float heightSum = 0.0f;
    float widthSum = 0.0f;
    int visited = 0;
    int samples = 0;
    for (uint32_t const column : columns) {
        for (Line const& line : lines) {
            if (samples >= maxSamples) {
                break;
            }
            // The columns come from the first line, and a shorter line may have no symbol there.
            if (column >= line.count) {
                continue;
            }
            TSymbolResult const& symbol = line.symbols[column];
            // The ratio is letter height over digit height, so the product brings a digit to
            // letter height and both can share one average.
            heightSum += isDigit(symbol) ? heightOf(symbol) * ratio : heightOf(symbol);
            ++visited;
            if (!isNarrow(symbol)) {
                widthSum += widthOf(symbol);
                ++samples;
            }
        }
        // The break above leaves just the loop over the lines; this one ends the walk over the
        // columns.
        if (samples >= maxSamples) {
            break;
        }
    }
    // Without a counted symbol the average is 0 and nothing is divided by zero. The width can be 0
    // while the height is not, when all visited symbols were narrow.
    height = visited > 0 ? heightSum / static_cast<float>(visited) : 0.0f;
    width = samples > 0 ? widthSum / static_cast<float>(samples) : 0.0f;
}

// The quadrangle is a flat array of x, y pairs: corner 2 is at positions 4 and 5.
cv::Point2f cornerOf(float const* quadrangle, int index) {
    return {quadrangle[2 * index], quadrangle[2 * index + 1]};
}

double distance(cv::Point2f a, cv::Point2f b) {
    double const dx = static_cast<double>(a.x) - b.x;
    double const dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The integer part of a finite value that fits; 0 otherwise.
template <class Int>
Int truncated(double value) {
    // The range is tested before the cast, since converting a floating value that does not fit an
    // integer type is undefined behaviour. The upper limit itself is also refused.
    if (!std::isfinite(value) || value < static_cast<double>(std::numeric_limits<Int>::min()) ||
        value >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return 0;
    }
    return static_cast<Int>(value);
}

// The callers test the result for null before they read the record.
TResultMRZDetector* detectorOf(TResultContainerList& list) {
    return static_cast<TResultMRZDetector*>(rclhelp::getContainerContent(&list, kMrzDetector));
}

}  // namespace

// Gives the MRZ and document corners in the order top left, bottom left, bottom right, top right.
// The overload with line metrics uses another order, so point lists from the two must not be
// paired. The return value is 0 for an unsupported format too.
int getIDParam(int format, std::vector<cv::Point2f>& mrz, std::vector<cv::Point2f>& doc) {
    sizeToFour(mrz);
    sizeToFour(doc);
    Layout layout{};
    // The spread and the one-line layout are known to layoutOf but refused here.
    if (format < 0 || format > 2 || !layoutOf(format, layout)) {
        return 0;
    }
    float const w = layout.docWidth;
    float const h = layout.docHeight;
    doc = {{0.0f, h}, {0.0f, 0.0f}, {w, 0.0f}, {w, h}};
    mrz = {{layout.left(), layout.bandUpper},
           {layout.left(), layout.bandLower},
           {layout.right(), layout.bandLower},
           {layout.right(), layout.bandUpper}};
    return 0;
}

// Places the MRZ by the measured proportions of its lines. The corners run top left, top right,
// bottom right, bottom left, which is the order of the quadrangles taken from the symbols, so both
// can go straight into getRealPos.
int getIDParam(int format, float symbolHeight, float lineGap, std::vector<cv::Point2f>& mrz,
               std::vector<cv::Point2f>& doc) {
    sizeToFour(mrz);
    sizeToFour(doc);
    Layout layout{};
    if (!layoutOf(format, layout)) {
        return 0;
    }
    float bottom = layout.bandLower;
    float top = layout.bandUpper;
    if (format != kOneLineID1 && symbolHeight > 0.0f) {
        // Lines of 2.54 mm, and the gaps between them scaled by gap / symbol height. A single
        // line has no gap.
        float height = format == 0 ? 7.62f : 5.08f;
        // Format 0 has three lines and two gaps, the others two lines and one gap. If the gap
        // equals the symbol height, r is 1 and format 0 gets 7.62 + 5.08 = 12.7, which around the
        // centre 11.5 runs from 5.15 to 17.85.
        if (lineGap != 0.0f) {
            float const r = symbolHeight / lineGap;
            height += format == 0 ? 5.08f / r : 2.54f / r;
        }
        bottom = layout.centre - height / 2.0f;
        top = bottom + height;
    } else if (format == 5) {
        Layout id3{};
        layoutOf(2, id3);
        bottom = id3.bandLower;
        top = id3.bandUpper;
    }
    float const w = layout.docWidth;
    float const h = layout.docHeight;
    mrz = {{layout.left(), top}, {layout.right(), top}, {layout.right(), bottom}, {layout.left(), bottom}};
    doc = {{0.0f, h}, {w, h}, {w, 0.0f}, {0.0f, 0.0f}};
    return 0;
}

int getIDParam(int format, float scale, std::vector<cv::Point2f>& area) {
    sizeToFour(area);
    Layout layout{};
    if (format == 5 || !layoutOf(format, layout)) {
        return 0;
    }
    float const w = layout.docWidth;
    float const h = layout.docHeight;
    float const m = h * (1.0f - scale) / 2.0f;
    area = {{m, h - m}, {m, m}, {w - m, m}, {w - m, h - m}};
    return 0;
}

// Copies the detector's corners in their stored order, replacing whatever the vector held.
int getMRZPos(TResultMRZDetector& detector, std::vector<cv::Point2f>& quad) {
    sizeToFour(quad);
    for (int i = 0; i < 4; ++i) {
        quad[static_cast<size_t>(i)] = cornerOf(detector.boundingQuadrangle, i);
    }
    return 0;
}

// Takes the corners directly from the boxes of the outer symbols. Without an MRZ-lines field the
// vector is not touched; with a field but no usable lines it is merely brought to four points.
void getMRZPosHorBase(TDocVisualExtendedInfo& text, std::vector<cv::Point2f>& quad) {
    TDocVisualExtendedField const* const field = mrzLinesField(text);
    if (field == nullptr) {
        return;
    }
    sizeToFour(quad);
    std::vector<Line> const lines = linesOf(*field);
    if (lines.empty()) {
        return;
    }
    OuterSymbols const outer = outerSymbols(lines);
    auto const point = [](int32_t x, int32_t y) {
        return cv::Point2f(static_cast<float>(x), static_cast<float>(y));
    };
    quad[0] = point(outer.topLeft->SymbolRect.left, outer.topLeft->SymbolRect.top);
    quad[1] = point(outer.topRight->SymbolRect.right, outer.topRight->SymbolRect.top);
    quad[2] = point(outer.bottomRight->SymbolRect.right, outer.bottomRight->SymbolRect.bottom);
    quad[3] = point(outer.bottomLeft->SymbolRect.left, outer.bottomLeft->SymbolRect.bottom);
}

// Like getMRZPosHorBase, but it builds the corners from averaged symbol sizes, so one outer symbol
// with an unusual box, such as a narrow one, has less influence on them.
void getRealMRZPosHor(TDocVisualExtendedInfo& text, std::vector<cv::Point2f>& quad) {
    TDocVisualExtendedField* const field = mrzLinesField(text);
    if (field == nullptr) {
        return;
    }
    float ratio = 0.0f;
    // Must run before the two averages, which need the ratio to bring digits to letter height.
    getKHLetterDigit(*field, ratio, 0.95f);
    float leftWidth = 0.0f;
    float leftHeight = 0.0f;
    float rightWidth = 0.0f;
    float rightHeight = 0.0f;
    getWHParamLeft(*field, leftWidth, leftHeight, ratio, 4);
    getWHParamRight(*field, rightWidth, rightHeight, ratio, 4);
    sizeToFour(quad);
    std::vector<Line> const lines = linesOf(*field);
    if (lines.empty()) {
        return;
    }
    OuterSymbols const outer = outerSymbols(lines);
    auto const bottom = [](TSymbolResult const* s) { return static_cast<float>(s->SymbolRect.bottom); };
    // The outer symbol gives the centre and the bottom edge, the averages give the extent. A
    // centre at 100 and an average width of 20 put the left edge at 90.
    quad[0] = {centreX(*outer.topLeft) - leftWidth / 2.0f, bottom(outer.topLeft) - leftHeight};
    quad[1] = {centreX(*outer.topRight) + rightWidth / 2.0f, bottom(outer.topRight) - rightHeight};
    quad[2] = {centreX(*outer.bottomRight) + rightWidth / 2.0f, bottom(outer.bottomRight)};
    quad[3] = {centreX(*outer.bottomLeft) - leftWidth / 2.0f, bottom(outer.bottomLeft)};
}

// Carries the refined text corners into the coordinates of the detector. The symbol boxes and the
// detected quadrangle describe the same MRZ, so base to detected fixes the mapping, and the
// refined corners are then sent through it. An empty result means that an input was missing.
std::vector<cv::Point2f> getRealMRZPos(TResultMRZDetector* detector, TDocVisualExtendedInfo* text) {
    // Tested up front because the two text helpers return nothing and would leave their vectors
    // empty or zero.
    if (detector == nullptr || text == nullptr || mrzLinesField(*text) == nullptr ||
        linesOf(*mrzLinesField(*text)).empty()) {
        return {};
    }
    std::vector<cv::Point2f> base;
    std::vector<cv::Point2f> refined;
    std::vector<cv::Point2f> detected;
    getMRZPosHorBase(*text, base);
    getRealMRZPosHor(*text, refined);
    getMRZPos(*detector, detected);
    std::vector<cv::Point2f> result;
    getRealPos(base, detected, refined, result);
    return result;
}

// Maps points given in the quadrangle's own frame, with y measured down from its upper side, to
// image positions. The flip and the upward frame cancel out: the point (0, 0) becomes (0, h),
// which is paired with quad[0].
int getRealMRZPos(std::vector<cv::Point2f>& quad, std::vector<cv::Point2f>& points,
                  std::vector<cv::Point2f>& out) {
    if (quad.size() != 4) {
        sizeToFour(out);
        return 0;
    }
    // The side lengths are cut to whole pixels before they become the frame.
    auto const w = static_cast<float>(static_cast<int>(distance(quad[0], quad[1])));
    auto const h = static_cast<float>(static_cast<int>(distance(quad[1], quad[2])));
    // Works on a copy, so the caller's points keep their values.
    std::vector<cv::Point2f> flipped = points;
    for (cv::Point2f& point : flipped) {
        point.y = h - point.y;
    }
    std::vector<cv::Point2f> frame{{0.0f, h}, {w, h}, {w, 0.0f}, {0.0f, 0.0f}};
    return getRealPos(frame, quad, flipped, out);
}

// Finds the perspective mapping that takes from[i] to to[i] and applies it to the points. Both
// quadrangles must list their corners in the same order, or the mapping is twisted. The output has
// as many points as the input, but four when a quadrangle does not have exactly four corners.
int getRealPos(std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to, std::vector<cv::Point2f>& points,
               std::vector<cv::Point2f>& out) {
    sizeToFour(out);
    if (from.size() != 4 || to.size() != 4) {
        return 0;
    }
    if (points.empty()) {
        // No points in, no points out: the four set above are removed again.
        out.clear();
        return 0;
    }
    cv::Mat transform;
    cv::getPerspectiveTransform(from, to, cv::DECOMP_LU).convertTo(transform, CV_32F);
    cv::perspectiveTransform(points, out, transform);
    return 0;
}

// The lower scale sets the margin of the two bottom corners and the upper scale that of the two
// top ones, so the mapped area can be tighter at one end of the document.
int getBoundaryArea(std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to, int format,
                    float lowerScale, float upperScale, std::vector<cv::Point2f>& out) {
    std::vector<cv::Point2f> lower;
    std::vector<cv::Point2f> upper;
    getIDParam(format, lowerScale, lower);
    getIDParam(format, upperScale, upper);
    // Indices 1 and 2 are the bottom corners and 0 and 3 the top ones in the order of that
    // getIDParam. It sizes both vectors to four even for an unknown format, so the indexing stays
    // in range.
    std::vector<cv::Point2f> points{upper[0], lower[1], lower[2], upper[3]};
    return getRealPos(from, to, points, out);
}

// Finds the document corners from the MRZ alone: the template MRZ is matched to the MRZ in the
// image, and the same mapping extends to the template's document corners. Answers 0 on success and
// 3 otherwise. If the detector or text record is absent, no output is touched; the later failures
// set the resolution to 0.
int getRealDocPos(TResultContainerList& list, std::vector<cv::Point2f>& mrzTemplate,
                  std::vector<cv::Point2f>& mrzInImage, std::vector<MrzCornerResult>& results,
                  int& resolution) {
    TResultMRZDetector* const detector = detectorOf(list);
    auto* const text = static_cast<TDocVisualExtendedInfo*>(rclhelp::getContainerContent(&list, kMrzText));
    if (detector == nullptr || text == nullptr) {
        return 3;
    }
    int const detected = static_cast<int>(detector->MRZFormat);
    int const format = detected == 0 && detector->MRZRowsNum == 1 ? kOneLineID1 : detected;
    Layout layout{};
    std::vector<cv::Point2f> const inImage = getRealMRZPos(detector, text);
    if (inImage.size() != 4 || !layoutOf(format, layout)) {
        resolution = 0;
        return 3;
    }

    float symbolHeight = 0.0f;
    float lineGap = 0.0f;
    // The measured line metrics must be known before the template is built, since they decide its
    // height and so the vertical scale of the mapping.
    getRealMRZLineH(*text, symbolHeight, lineGap);
    std::vector<cv::Point2f> mrz;
    std::vector<cv::Point2f> doc;
    getIDParam(format, symbolHeight, lineGap, mrz, doc);
    double const templateWidth = static_cast<double>(mrz[1].x) - mrz[0].x;
    // Written as a negated comparison so that a NaN width is refused too.
    if (!(templateWidth > 0.0)) {
        resolution = 0;
        return 3;
    }

    // The outputs are written from here on, after the last check, so a failed call leaves the
    // caller's vectors as they were.
    mrzTemplate = mrz;
    mrzInImage = inImage;
    results.resize(1);
    results[0].format = detected;
    getRealPos(mrzTemplate, mrzInImage, doc, results[0].corners);
    // Pixels per metre: the upper side in pixels times 1000 over the template width in
    // millimetres. A side of 777 pixels over 77.7 mm gives about 10000.
    resolution = truncated<int>(distance(mrzInImage[0], mrzInImage[1]) * 1000.0 / templateWidth);

    // Format 2 may be seen as a single page or as an open spread, and the MRZ does not tell which.
    // Both answers are given, from the same MRZ corners but with different document sizes.
    if (detected == 2) {
        std::vector<cv::Point2f> spreadMrz;
        std::vector<cv::Point2f> spreadDoc;
        getIDParam(5, symbolHeight, lineGap, spreadMrz, spreadDoc);
        results.resize(2);
        results[1].format = 5;
        getRealPos(spreadMrz, mrzInImage, spreadDoc, results[1].corners);
    }
    return 0;
}

// For callers that need neither of the two MRZ quadrangles; they are computed and dropped.
int getRealDocPos(TResultContainerList& list, std::vector<MrzCornerResult>& results, int& resolution) {
    std::vector<cv::Point2f> mrzTemplate;
    std::vector<cv::Point2f> mrzInImage;
    return getRealDocPos(list, mrzTemplate, mrzInImage, results, resolution);
}

// For callers that do not need the resolution.
int getRealDocPos(TResultContainerList& list, std::vector<cv::Point2f>& mrzTemplate,
                  std::vector<cv::Point2f>& mrzInImage, std::vector<MrzCornerResult>& results) {
    int resolution = 0;
    return getRealDocPos(list, mrzTemplate, mrzInImage, results, resolution);
}

// Averages the height over all symbols and the gap over pairs with the same index in neighbouring
// lines. Both are reset first and stay 0 without symbols; a single line gives a height and a gap
// of 0, which getIDParam takes as no gap.
int getRealMRZLineH(TDocVisualExtendedInfo& text, float& symbolHeight, float& lineGap) {
    symbolHeight = 0.0f;
    lineGap = 0.0f;
    TDocVisualExtendedField const* const field = mrzLinesField(text);
    if (field == nullptr) {
        return 0;
    }
    std::vector<Line> const lines = linesOf(*field);
    if (lines.empty()) {
        return 0;
    }
    float heightSum = 0.0f;
    uint32_t symbols = 0;
    for (Line const& line : lines) {
        for (uint32_t j = 0; j < line.count; ++j) {
            heightSum += heightOf(line.symbols[j]);
            ++symbols;
        }
    }
    // The divisor is at least 1, because linesOf keeps only lines that hold symbols.
    symbolHeight = heightSum / static_cast<float>(symbols);
    if (lines.size() < 2) {
        return 0;
    }
    // On an upside-down page the earlier line lies lower in the image, so the gap is taken from
    // its top to the bottom of the later line. The other way round it would come out negative.
    bool const turned = lines.front().first().SymbolRect.left > lines.front().last().SymbolRect.left;
    float gapSum = 0.0f;
    uint32_t terms = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        Line const& upper = lines[i];
        Line const& lower = lines[i + 1];
        // Stops at the shorter line, since a symbol without a partner has no gap to measure.
        for (uint32_t j = 0; j < std::min(upper.count, lower.count); ++j) {
            gapSum +=
                turned
                    ? static_cast<float>(upper.symbols[j].SymbolRect.top - lower.symbols[j].SymbolRect.bottom)
                    : static_cast<float>(lower.symbols[j].SymbolRect.top -
                                         upper.symbols[j].SymbolRect.bottom);
            ++terms;
        }
    }
    lineGap = terms > 0 ? gapSum / static_cast<float>(terms) : 0.0f;
    return 0;
}

// Estimates letter height over digit height from neighbouring symbols of which exactly one is a
// digit. Using neighbours keeps a change of size along the line out of the ratio. Anything that is
// not a digit counts as a letter here, fillers included.
void getKHLetterDigit(TDocVisualExtendedField& field, float& ratio, float defaultRatio) {
    ratio = defaultRatio;
    float sum = 0.0f;
    int count = 0;
    for (Line const& line : linesOf(field)) {
        for (uint32_t j = 0; j + 1 < line.count; ++j) {
            TSymbolResult const& a = line.symbols[j];
            TSymbolResult const& b = line.symbols[j + 1];
            if (isDigit(a) == isDigit(b)) {
                continue;
            }
            TSymbolResult const& digit = isDigit(a) ? a : b;
            TSymbolResult const& letter = isDigit(a) ? b : a;
            // A digit box without height gives no ratio.
            if (heightOf(digit) == 0.0f) {
                continue;
            }
            sum += heightOf(letter) / heightOf(digit);
            ++count;
        }
    }
    // With ratios near 1 this takes about three pairs. Three of 0.95 sum to 2.85 and are used, two
    // sum to 1.9 and the default stays. It also ensures that count is not 0 in the division.
    if (sum > 2.0f) {
        ratio = sum / static_cast<float>(count);
    }
}

// Averages symbol sizes from the start of the lines onward. The answer is 1, with both sizes 0,
// when there are no lines.
int getWHParamLeft(TDocVisualExtendedField& field, float& width, float& height, float& ratio,
                   int maxSamples) {
    width = 0.0f;
    height = 0.0f;
    std::vector<Line> const lines = linesOf(field);
    if (lines.empty()) {
        return 1;
    }
    std::vector<uint32_t> columns;
    for (uint32_t c = 0; c < lines.front().count; ++c) {
        columns.push_back(c);
    }
    edgeAverages(lines, columns, width, height, ratio, maxSamples);
    return 0;
}

// The counterpart of getWHParamLeft, walking back from the last symbol of the first line.
int getWHParamRight(TDocVisualExtendedField& field, float& width, float& height, float& ratio,
                    int maxSamples) {
    width = 0.0f;
    height = 0.0f;
    std::vector<Line> const lines = linesOf(field);
    if (lines.empty()) {
        return 1;
    }
    std::vector<uint32_t> columns;
    // The start is valid because a kept line has at least one symbol. The test c >= 1 ends the
    // loop before the unsigned counter could wrap below 0, so column 0 is not visited.
    for (uint32_t c = lines.front().count - 1; c >= 1; --c) {
        columns.push_back(c);
    }
    edgeAverages(lines, columns, width, height, ratio, maxSamples);
    return 0;
}

// Widens a narrow symbol box towards 0.7 of its height and leaves wider boxes and those without
// width or height alone. A box 20 wide and 40 high lacks 8, so each side moves out by 4 and the
// width becomes 28.
void correctSymbolRect(tagRECT& rect) {
    int64_t const w = std::llabs(static_cast<int64_t>(rect.right) - rect.left);
    int64_t const h = std::llabs(static_cast<int64_t>(rect.top) - rect.bottom);
    if (w == 0 || h == 0 || static_cast<double>(w) / static_cast<double>(h) >= 0.7) {
        return;
    }
    // In double: 0.7 * 40 must give 28, which the float 0.7 does not.
    auto const d = static_cast<int32_t>(std::floor(0.7 * static_cast<double>(h) - static_cast<double>(w)));
    // A difference of 1 cannot be split in halves and goes to the right edge alone. For larger odd
    // values the halving drops one pixel: 5 moves each side by 2.
    if (d < 2) {
        rect.right += d;
    } else {
        int32_t const half = d / 2;
        rect.right += half;
        rect.left -= half;
    }
}

// Measures between the midpoints of the left and right sides, which evens out a quadrangle whose
// upper and lower sides differ in length. Gives 0 without a detector record.
float mrzWidthInPixel(TResultContainerList& list) {
    common::log::provider scope("MRZAnalyze::resolutionFromMrzWidth");
    float width = 0.0f;
    if (TResultMRZDetector const* const detector = detectorOf(list)) {
        float const* const q = detector->boundingQuadrangle;
        cv::Point2f const left = (cornerOf(q, 0) + cornerOf(q, 3)) * 0.5f;
        cv::Point2f const right = (cornerOf(q, 1) + cornerOf(q, 2)) * 0.5f;
        width = static_cast<float>(distance(left, right));
    }
    scope("result: {}", width);
    return width;
}

float mrzHeightInPixel(TResultContainerList& list) {
    common::log::provider scope("MRZAnalyze::resolutionFromMrzHeight");
    float height = 0.0f;
    if (TResultMRZDetector const* const detector = detectorOf(list)) {
        float const* const q = detector->boundingQuadrangle;
        // Compares opposite corners, so that a slight tilt cancels out. With corner heights 100,
        // 110, 160 and 150 the differences are 60 and 40, and their mean is 50.
        height = (std::fabs(q[1] - q[5]) + std::fabs(q[3] - q[7])) / 2.0f;
    }
    scope("result: {}", height);
    return height;
}

// Gives pixels per metre, or 0 when the detector record or a usable width is missing.
unsigned resolutionFromMrzWidth(TResultContainerList& list, float mrzWidthMm) {
    TResultMRZDetector const* const detector = detectorOf(list);
    if (detector == nullptr) {
        return 0;
    }
    constexpr float kEpsilon = std::numeric_limits<float>::epsilon();
    // A width of about 0 or less asks for the standard width of the detected format. That is 0 for
    // an unknown format, which the next test turns into the answer 0.
    if (mrzWidthMm < kEpsilon) {
        mrzWidthMm = getMrzWidthMM(static_cast<CDocFormat>(detector->MRZFormat));
    }
    if (!(mrzWidthMm > kEpsilon)) {
        return 0;
    }
    return truncated<unsigned>(static_cast<double>(mrzWidthInPixel(list) / mrzWidthMm * 1000.0f));
}

// Unlike the width variant there is no standard value to fall back on: the caller must give a
// positive height, otherwise the result stays 0.
unsigned resolutionFromMrzHeight(TResultContainerList& list, float mrzHeightMm) {
    unsigned result = 0;
    auto const scope = common::log::make_provider_result(result, "MRZAnalyze::resolutionFromMrzHeight");
    if (mrzHeightMm > std::numeric_limits<float>::epsilon() && detectorOf(list) != nullptr) {
        result = truncated<unsigned>(static_cast<double>(mrzHeightInPixel(list) / mrzHeightMm * 1000.0f));
    }
    return result;
}

// The widths match those in layoutOf, so a change must be made in both places. The 0 for other
// formats means unknown and must not be used as a divisor.
float getMrzWidthMM(int format) {
    switch (format) {
        case dfID1:
            return 77.7f;
        case dfID2:
            return 93.3f;
        case dfID3:
            return 114.0f;
        default:
            return 0.0f;
    }
}

// Mirrors the points top to bottom within the given height: at a height of 100, y = 30 becomes 70,
// and a second call restores it. The work is done on a copy, so in and out may be the same vector.
int HInv(cv::Size& size, std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out) {
    std::vector<cv::Point2f> mirrored = in;
    for (cv::Point2f& point : mirrored) {
        point.y = static_cast<float>(size.height) - point.y;
    }
    out = std::move(mirrored);
    return 0;
}

}  // namespace MRZAnalyze

namespace rclhelp::mrz {

// Averages the four corners of the first detector record and cuts the result to whole pixels. The
// point (0, 0) stands for a missing record, so a caller cannot tell it from a centre at the
// origin. The number 87 is the same result type as kMrzDetector.
cv::Point getMrzCenter(const common::container::RclHolder& holder) {
    std::vector<TResultContainer*> const detectors = holder.getRcList(87);
    if (detectors.empty() || detectors.front()->buffer == nullptr) {
        return {0, 0};
    }
    float const* const q =
        static_cast<TResultMRZDetector const*>(detectors.front()->buffer)->boundingQuadrangle;
    float const x = (q[0] + q[2] + q[4] + q[6]) / 4.0f;
    float const y = (q[1] + q[3] + q[5] + q[7]) / 4.0f;
    return {static_cast<int>(x), static_cast<int>(y)};
}

}  // namespace rclhelp::mrz

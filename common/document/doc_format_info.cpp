// The two size tables of the document formats and the detection and resolution arithmetic over
// them. Everything is in 32-bit floats, like the sizes themselves, so that results agree with the
// stored sizes to the last bit.
#include "common/document/doc_format_info.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Looks up nominal document sizes in millimetres by format code and uses them to recognise a
// format and to convert between pixels and resolution. The functions of `docformatinfo` read the
// detection table and the laminate sizes, while those of `common::docsize` read their own table
// through `tableSize`. In both, a format without a size yields 0 x 0, and the ratio and resolution
// code tests for this before dividing. Nothing here keeps state between calls.
struct SizeMM {
    float width;
    float height;
};

// Formats 0..6 of the detection table; 3 is sizeless.
constexpr std::array<SizeMM, 7> kFormatSizes{{
    {85.6f, 54.0f},
    {105.0f, 74.0f},
    {125.0f, 88.0f},
    {0.0f, 0.0f},
    {297.0f, 210.0f},
    {176.0f, 125.0f},
    {92.5f, 65.5f},
}};

// The code is the array index, so the table order must follow the numbers of `CDocFormat`. Code 3
// passes the range check and finds the zero entry.
SizeMM formatSize(int format) {
    if (format < 0 || format >= static_cast<int>(kFormatSizes.size())) {
        return {0.0f, 0.0f};
    }
    return kFormatSizes[static_cast<size_t>(format)];
}

SizeMM laminateSize(int format) {
    switch (format) {
        case dfID1:
            return {81.6f, 50.0f};
        case dfID2:
            return {100.0f, 68.0f};
        default:
            return {0.0f, 0.0f};
    }
}

// |measured - nominal| / measured, at most 1; not a number counts as 1.
float relativeError(float measured, float nominal) {
    // The error is relative to the measured side: 100 against 85.6 gives 0.144. A measured 0 gives
    // infinity, or not a number if the nominal size is 0 as well.
    float const error = std::fabs(measured - nominal) / measured;
    // Needs its own test, because a comparison with not-a-number is false and would let it
    // through.
    if (std::isnan(error) || error > 1.0f) {
        return 1.0f;
    }
    return error;
}

struct Match {
    float widthError;
    float heightError;
    float score;
};

// The score multiplies the closeness of both sides, so it is 1 for an exact fit and 0 once either
// side is completely off. For 86 x 54 against 85.6 x 54 the width error is about 0.005 and the
// score about 0.995.
Match matchSize(float width, float height, SizeMM nominal) {
    Match match{relativeError(width, nominal.width), relativeError(height, nominal.height), 0.0f};
    match.score = (1.0f - match.widthError) * (1.0f - match.heightError);
    return match;
}

float largerSide(cv::Size_<float> size) {
    return std::max(size.width, size.height);
}

}  // namespace

namespace docformatinfo {

float docWidthMM(int format) {
    return formatSize(format).width;
}

float docHeightMM(int format) {
    return formatSize(format).height;
}

// The return value is 0 for any format; a sizeless one shows only in the zero width and height.
int docSizeMM(int format, float& width, float& height) {
    SizeMM const size = formatSize(format);
    width = size.width;
    height = size.height;
    return 0;
}

cv::Size_<float> docSizeMM(int format) {
    SizeMM const size = formatSize(format);
    return {size.width, size.height};
}

// Formats other than ID-1 and ID-2 set both values to 0 and still return 0.
int docSizeMMLaminate(int format, float& width, float& height) {
    SizeMM const size = laminateSize(format);
    width = size.width;
    height = size.height;
    return 0;
}

cv::Size_<float> docSizeMMLaminate(int format) {
    SizeMM const size = laminateSize(format);
    return {size.width, size.height};
}

float dockWH(int format) {
    SizeMM const size = formatSize(format);
    return size.height > 0.0f ? size.width / size.height : 0.0f;
}

// Scores the measured size against each candidate and keeps the best one whose two side errors
// both lie within the tolerance.
CDocFormat getDocFormatByMM(float widthMM, float heightMM, float tolerance, int defaultFormat) {
    // The order decides ties: the earlier format keeps a score that a later one only equals.
    static constexpr std::array<CDocFormat, 6> kOrder{dfID1, dfID2, dfSize6, dfID3, dfID3Spread, dfA4};
    auto result = static_cast<CDocFormat>(defaultFormat);
    // Starting at 0 with a strict comparison below means a score of 0 never wins, however large
    // the tolerance.
    float bestScore = 0.0f;
    for (CDocFormat const format : kOrder) {
        Match match = matchSize(widthMM, heightMM, formatSize(format));
        // These two formats may be measured with or without their border, and the better fit
        // stands for the format. At 82 x 50 the full ID-1 size has errors of 0.044 and 0.08, the
        // laminate size 0.005 and 0, so a tolerance of 0.05 accepts ID-1 only through the laminate
        // size.
        if (format == dfID1 || format == dfID2) {
            Match const laminate = matchSize(widthMM, heightMM, laminateSize(format));
            if (laminate.score > match.score) {
                match = laminate;
            }
        }
        if (match.widthError <= tolerance && match.heightError <= tolerance && match.score > bestScore) {
            bestScore = match.score;
            result = format;
        }
    }
    return result;
}

// Only width / height is compared, so a document standing on its short side does not match the
// lying ratios unless the tolerance is wide. At a ratio of 1.5 the errors are about 0.054 for ID-1
// and 0.056 for ID-3, so with a tolerance of 0.1 the answer is ID-1.
CDocFormat getDocFormatByProportion(float width, float height, int& resolution, float tolerance,
                                    int defaultFormat) {
    constexpr float kRatioID1 = 1.5851852f;  // 85.6 / 54
    constexpr float kRatioID3 = 1.4204545f;  // 125 / 88
    float const ratio = width / height;
    // Errors relative to the nominal ratio, at most 1; not a number counts as 1.
    auto const ratioError = [ratio](float nominal) {
        float const error = std::fabs(ratio - nominal) / nominal;
        return std::isnan(error) || error > 1.0f ? 1.0f : error;
    };
    float const e0 = ratioError(kRatioID1);
    float const e2 = ratioError(kRatioID3);

    // Stays at 1 when ID-1 is outside the tolerance, so ID-3 is then judged on its own. Otherwise
    // ID-3 must be strictly closer, and a tie stays with ID-1.
    float id1Error = 1.0f;
    auto result = static_cast<CDocFormat>(defaultFormat);
    if (e0 <= tolerance) {
        id1Error = e0;
        // An error capped at 1 is no match, even if the caller allows a tolerance of 1 or more.
        if (e0 < 1.0f) {
            result = dfID1;
        }
    }
    if (e2 < id1Error && e2 <= tolerance) {
        result = dfID3;
    }

    resolution = 0;
    // The answer may be the caller's default format, so the formats listed are those with a width
    // in the detection table; others would divide by zero. A width of 1000 pixels on ID-1 gives
    // 1000 / 85.6 * 1000, cut to 11682.
    switch (result) {
        case dfID1:
        case dfID2:
        case dfID3:
        case dfA4:
        case dfID3Spread:
        case dfSize6:
            resolution = static_cast<int>(width / docWidthMM(result) * 1000.0f);
            break;
        default:
            break;
    }
    return result;
}

int getPpmForImageSize(cv::Size_<float> imageSize, int format) {
    return getPpmForImageSize(imageSize, docSizeMM(format));
}

// Comparing larger side with larger side makes the result independent of how image and document
// are turned: 1250 x 880 pixels on 125 x 88 mm gives 10000, and so does 880 x 1250. Fractions are
// cut off.
int getPpmForImageSize(cv::Size_<float> imageSize, cv::Size_<float> docSizeMM) {
    float const docSide = largerSide(docSizeMM);
    if (docSide == 0.0f) {
        return 0;
    }
    return static_cast<int>(largerSide(imageSize) * 1000.0f / docSide);
}

cv::Size_<float> getImageSizeForPpm(int resolution, int format) {
    return getImageSizeForPpm(resolution, docSizeMM(format));
}

// The reverse calculation, left unrounded: 10000 pixels per metre and 125 x 88 mm give 1250 x 880.
// The orientation is that of the document size passed in.
cv::Size_<float> getImageSizeForPpm(int resolution, cv::Size_<float> docSizeMM) {
    float const ppm = static_cast<float>(resolution);
    return {docSizeMM.width * ppm / 1000.0f, docSizeMM.height * ppm / 1000.0f};
}

// Converts the pixels to millimetres and compares both sides for each orientation. Resolution 0
// means the size cannot be known, so the answer is no.
bool isA4Size(tagSIZE imageSize, int resolution, float tolerance) {
    if (resolution == 0) {
        return false;
    }
    float const ppm = static_cast<float>(resolution);
    float const widthMM = static_cast<float>(imageSize.cx) * 1000.0f / ppm;
    float const heightMM = static_cast<float>(imageSize.cy) * 1000.0f / ppm;
    constexpr float kLong = 297.0f;
    constexpr float kShort = 210.0f;
    // Each side has its own margin: a tolerance of 0.05 allows just under 14.85 mm on the long
    // side and 10.5 mm on the short one. The comparison is strict, so a tolerance of 0 accepts
    // nothing.
    bool const lying =
        std::fabs(kLong - widthMM) < kLong * tolerance && std::fabs(kShort - heightMM) < kShort * tolerance;
    bool const standing =
        std::fabs(kLong - heightMM) < kLong * tolerance && std::fabs(kShort - widthMM) < kShort * tolerance;
    return lying || standing;
}

}  // namespace docformatinfo

namespace common::docsize {

namespace {

// Several codes share one size, and the standing ID-1 codes have width and height swapped. The
// codes whose size the caller supplies fall to the default and give 0 x 0.
SizeMM tableSize(int format) {
    switch (format) {
        case dfID1:
        case dfID1Like:
            return {85.6f, 54.0f};
        case dfID2:
        case dfID2Like:
            return {105.0f, 74.0f};
        case dfID3:
        case dfID3Like:
            return {125.0f, 88.0f};
        case dfA4:
            return {297.0f, 210.0f};
        case dfID3Spread:
            return {125.0f, 176.0f};
        case dfSize6:
            return {92.5f, 65.5f};
        case dfID1Standing:
        case dfID1Standing2:
            return {54.0f, 85.6f};
        case dfPhoto:
            return {35.0f, 45.0f};
        default:
            return {0.0f, 0.0f};
    }
}

}  // namespace

float widthMM(int format) {
    return tableSize(format).width;
}

float heightMM(int format) {
    return tableSize(format).height;
}

float kWH(int format) {
    SizeMM const size = tableSize(format);
    return size.height > 0.0f ? size.width / size.height : 0.0f;
}

// Width and height must be given in the table's orientation, since each is divided by its own
// side. For ID-3, 1250 x 924 pixels gives 10000 and 10500, so 10250.
int resolution(int format, int width, int height) {
    SizeMM const size = tableSize(format);
    // Testing the height alone also protects the division by width, because table entries are
    // either zero on both sides or on neither.
    if (!(size.height > 0.0f)) {
        return 0;
    }
    float const byWidth = static_cast<float>(width) * 1000.0f / size.width;
    float const byHeight = static_cast<float>(height) * 1000.0f / size.height;
    return static_cast<int>(0.5f * (byWidth + byHeight));
}

}  // namespace common::docsize

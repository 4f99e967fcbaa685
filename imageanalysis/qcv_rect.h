// Rectangle arithmetic of the image analysis: conversion between the edge form of the result
// records (tagRECT) and OpenCV's cv::Rect, clipping to an image, mirroring, growing, scaling,
// quarter-turn rotation and the union of neighbouring rectangles. All of it is pure 32-bit
// arithmetic on its arguments; nothing is validated beyond what each function states.
#pragma once

#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"

namespace Json {
class Value;
}

namespace qcvmat {

class QCVRect {
public:
    QCVRect() = delete;

    // x = left, y = top, width = right - left, height = bottom - top.
    static cv::Rect fromDib(tagRECT rect);
    static cv::Rect RECTtoCvRect(tagRECT rect);
    // left = x, top = y, right = x + width, bottom = y + height.
    static tagRECT regRect(cv::Rect const& rect);
    static tagRECT CvRecttoRECT(cv::Rect const& rect);
    // Each edge truncated toward zero.
    static tagRECT rectFtoRect(tagRECTF rect);
    // Each value rounded to the nearest integer, halves away from zero.
    static cv::Rect rectFtoRect(cv::Rect_<float> const& rect);
    // Mirrors the vertical edges within `height`, without clamping.
    static tagRECT reverseHeight(tagRECT const& rect, int height);
    // Mirrors the rectangle within `height`; y is clamped at 0.
    static cv::Rect reverseHeight(cv::Rect const& rect, int height);
    // Moves the rectangle by the origin's left and top.
    static tagRECT shiftLeftTopCoordinate(tagRECT rect, tagRECT origin);
    // Grows width and height by the factor `k` of themselves (truncated) around the centre.
    static cv::Rect increaseForCenter(cv::Rect const& rect, float k);
    // Grows width and height by `delta` around the centre.
    static cv::Rect increaseForCenter(cv::Rect const& rect, cv::Size const& delta);

    // Multiplies every value by `k`, rounding halves away from zero; a rectangle with a zero side
    // is left unchanged.
    static void scale(cv::Rect& rect, float k);
    static void scale(tagRECT& rect, float k);

    // The part of the rectangle inside an image of `size`; the all-zero rectangle when nothing
    // is left or a side is zero.
    static cv::Rect crossing(cv::Rect const& rect, cv::Size const& size);
    // The same for an edge rectangle, which keeps its orientation (top below bottom or above).
    static tagRECT crossing(tagRECT const& rect, cv::Size const& size);

    // When `b` lies within `distance` pixels of `a` (at least one), `a` becomes the bounding box
    // of both and the result is true. `b` is not changed.
    static bool uniteCloseRects(cv::Rect& a, cv::Rect& b, double distance);
    // One pass over the list uniting each rectangle with the later ones close to it; the united
    // ones leave the list, the others keep their order.
    static void uniteRects(std::vector<cv::Rect>& rects, double distance);

    // Turns `rect` within `frame` by 90, 180 or 270 degrees (the angle truncated; other angles
    // turn nothing), mirroring it vertically before and after when `flip` is set. Returns 0.
    static int rotateCoordinates(tagRECT frame, float angle, tagRECT& rect, bool flip);
    // Always the half turn within the frame (mirrored within the frame's width when `flip` is
    // set); the angle is not consulted. Returns 0.
    static int rotateCoordinates(cv::Rect const& frame, float angle, cv::Rect& rect, bool flip);

    // The region "relRect" of a description (left, top, right, bottom in billionths of `scale`,
    // vertical edges measured from the bottom) in pixels of an image of `size`: mirrored into the
    // image, clipped to it and mirrored back, so rows count from the bottom as in a bitmap. 0 when
    // found; 1 without "relRect" (`out` unchanged); -1 when nothing is left after clipping.
    // `node` must be an object or null, else the JSON library raises its error.
    static int getRectFromJson(Json::Value const& node, cv::Size const& size, int scale, tagRECT& out);
    // The same as x, y, width, height; 1 on any failure, with `out` unchanged.
    static int getRectFromJson(Json::Value const& node, cv::Size const& size, int scale, cv::Rect& out);
};

}  // namespace qcvmat

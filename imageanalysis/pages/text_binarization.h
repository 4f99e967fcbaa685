// Text binarisation and font identification by the processing modules of the module bus: the
// image goes to the module as a page image in a holder, and the answer comes back as a result
// list that stays the module's. Without a module serving the command both calls answer 1.
#pragma once

#include <opencv2/core/mat.hpp>

namespace imagemanipulation::nn {

// Command 14602, or 14603 with `second`; the source upside down with `flip`, and the answer
// turned back. 0 with `dst` a copy of the module's image (empty when its list has none), 1 when
// no list came back (`dst` untouched).
int binarizeImageWithText(cv::Mat const& src, cv::Mat& dst, bool flip, bool second);

// Command 14604: the "fontId" of the JSON value in the module's list (0 when it has none). 0 done,
// 1 when the bus did not answer 0 or no list came back (font 0).
int getTextFont(cv::Mat& image, int& font);

}  // namespace imagemanipulation::nn

// Colour judgements on 8-bit BGR images: whether a page or a field crop carries colour at all,
// whether the dominant object of an image has an expected colour, the histogram steps both share,
// and the reduction of a colour image to one channel by a colour selector.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "common/container/vendor_enums.h"
#include "imageanalysis/qcvmat.h"

namespace imagemanipulation {

// Writes 0 (colour) or 1 (grey) into `result` and returns 0; -1, with `result` untouched, for an
// empty image or one without three channels. Without `wholeImage` a 3 % margin is left out.
int checkImageColor(cv::Mat const& image, tFullColors_cv& result, bool wholeImage);

// Finds the dominant object (bright or dark against its background) and tells whether its mean
// colour is the expected one (1 grey, 2 red, 3 green, 4 blue). -1 for an empty or
// non-three-channel image, else 0.
int checkObjectColor(cv::Mat const& image, tFullColors_cv expected, eCheckDiagnose& diagnose,
                     tFullColors_cv& found, bool brightObject);

// Masks `hue` (whose pixels it shares with the caller) by `mask` and tells whether the masked hue
// spreads over more than 21 histogram bins.
bool checkRangeHue(cv::Mat mask, cv::Mat hue);

// Mean, count and last index of the significant bins of a histogram; `mean` and `count` are
// added to, so callers pass zeros.
void calculateAver(std::vector<int> const& hist, unsigned long& mean, unsigned long& count,
                   unsigned long& last);

// Keeps in `saturation` only the pixels whose lightness lies in the band above a threshold taken
// from the lightness histogram and at most `upper`; `threshold` receives the band's lower edge.
void correctImgSatByImgLigth(cv::Mat& lightness, cv::Mat& saturation, std::vector<int>& lightnessHist,
                             int& threshold, int upper, bool capped);

// One channel from `src` by a colour selector: a plane, a weighted pair of planes, or grey.
void convertImage24to8ByFieldDesc(cv::Mat& src, cv::Mat& dst, int colour);

}  // namespace imagemanipulation

// The NIST comment of WSQ files: a COM segment of "NAME value" lines starting with "NIST_COM" that
// records the image's attributes, among them the resolution in pixels per inch.
#pragma once

#include <string>
#include <string_view>

namespace wsq {

std::string makeNistComment(int width, int height, int ppi, float bitrate);

bool isNistComment(std::string_view text);

// The PPI line's value, or -1 when the comment gives none (or one that is not a number).
int nistCommentPpi(std::string_view text);

}  // namespace wsq

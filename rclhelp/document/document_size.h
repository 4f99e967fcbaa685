// A document's pixel size and resolution from its position (bounds results) and its physical
// size: resolutions of the bounds results and of page images without one, a cap on the document
// size, a size brought into a resolution range, and a second resolution from the page image.
// Resolutions are pixels per metre, also in the field named Dpi.
#pragma once

namespace common::container {
class RclHolder;
}

namespace common::bounds {

// Sets PpmOriginal of every bounds result, and Dpi where it is 0, from the pixel size and the
// physical size (the description of the first document id, else the size of the format the
// result shows). Stops at the first result whose physical size is unknown.
void updateBoundsResultDpi(common::container::RclHolder& holder);
// Gives the page images of every page with a document id and without a resolution the
// resolution that the id's described size implies. Stops at the first id without a size.
void updateImageDpiByDocId(common::container::RclHolder& holder);

}  // namespace common::bounds

namespace rclhelp::bounds {

// Shrinks Width and Height of the perspective-corrected bounds results to fit the limits, keeping
// the aspect ratio; a limit of 0 or less is none. False when neither limit is given or the holder
// has no bounds results.
bool updateBoundsResultBySizeMax(common::container::RclHolder& holder, int maxWidth, int maxHeight);
// For the perspective-corrected bounds results: with a known physical size, the size at the
// resolution brought into [dpiMin, dpiMax] (-1: no bound), and Dpi set to it; otherwise Dpi 0 and
// the larger side brought into [sizeMin, sizeMax]. True when a result took the first way.
bool updateBoundsResultByDpi(common::container::RclHolder& holder, int dpiMin, int dpiMax, int sizeMin,
                             int sizeMax);
// Sets PpmOriginal of each page's bounds results from the document's pixel width, scaled by the
// page image's width and resolution, on pages with a recognised document.
void updateDpiInByDocId(common::container::RclHolder& holder);

}  // namespace rclhelp::bounds

// Deep copy, release and coordinate scaling of whole result containers and container lists.
// The payload of a container is copied and released by the kind its result type has in the
// catalogue (result_types.h); every holder of results copies and frees containers through here.
#pragma once

#include "common/container/result_container.h"

namespace common::container {

// Whether a container of a raw-image result type carries the bytes of an image file (a
// buf_length above 16) instead of a TRawImageContainer record. Copy, release and the JSON
// form all treat such a payload as plain bytes.
bool holdsImageFile(TResultContainer const& container);

// The payload of a container read as its raw image, or null when there is none or the payload is
// image-file bytes (holdsImageFile). The result type is the caller's to check.
TRawImageContainer* rawImageOf(TResultContainer const& container);

// Deep copy of `src` into `dst`, which is overwritten without being released. `dst` gets the
// page index `pageIndex`, unless the source's is 255 (no page), which is kept. The XML text
// is copied into a block of XML_length + 1 bytes, up to its terminating zero (XML_length may
// hold an exposure instead of the text length). A null `src` leaves `dst` as it is.
// A payload of a result type that has no known kind throws std::runtime_error
// ("Unknown container type: <code>"); `dst` then holds the members and the XML copy made so
// far and its old buffer word, and the caller releases the XML copy (Clear).
TResultContainer& Duplicate(TResultContainer* src, unsigned int pageIndex, TResultContainer& dst);

// A new zero-filled container holding the copy; a given `dst` is released and freed first.
// A null `src` returns `dst` untouched. On an exception nothing is changed.
TResultContainer* Duplicate(TResultContainer* src, unsigned int pageIndex, TResultContainer* dst);

// Frees the payload (by its kind) and the XML text and resets every member but `light`.
// Releasing twice is harmless. Returns the container (null for null).
TResultContainer* Clear(TResultContainer* container);

// Clear, then frees the record. Returns null.
TResultContainer* Delete(TResultContainer* container);

// Shallow copy of the list `src` into the empty list `dst`: a new array of copied records that
// share their payloads and XML texts with the source, so only one of the two lists may be
// released. Either list null: `dst` is returned unchanged. A `dst` with a non-zero Count
// throws std::invalid_argument and is left as it was.
TResultContainerList* Duplicate(TResultContainerList* src, TResultContainerList* dst);

// Releases every container, deletes the array and frees the list record. Returns null.
TResultContainerList* Delete(TResultContainerList* list);

// Releases every container and deletes the array; the list is left with Count 0 and no array.
// Returns the list (null for null).
TResultContainerList* Clear(TResultContainerList* list);

// Scales the pixel coordinates of the payload after its image was resampled by `factor`:
// text fields (3, 17, 18, 26), MRZ quality (7), document position (85), MRZ detector (87)
// and face detection (97). Other result types, a null container and a null payload are left
// alone.
void UpdateCoordinates(TResultContainer* container, float factor);

}  // namespace common::container

// What a document's description says about the document, read by document id from the resource
// lookup. A missing description, or a key of the wrong kind, reads as the key's default.
#pragma once

namespace rclhelp::docdesc {

// "document"."dOrientation" of the id's description (the angle a document lies at, in degrees);
// 0 when the description, the key or an integer value is missing. The id is looked up even when
// it is 0.
int getRotateAngleForDoc(int documentId);

}  // namespace rclhelp::docdesc

// The texts of the notifications the service pushes to its client: the event name, "&", then the
// arguments joined by "&", numbers in plain decimal. Both adapters build their messages here, so
// the whole system speaks one format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/container/result_container.h"

namespace paravon {

inline constexpr char kOnProcessingStarted[] = "OnProcessingStarted&";
inline constexpr char kOnProcessingFinished[] = "OnProcessingFinished&";

// The recognition library's video frames come too often to be pushed; they are only logged.
inline constexpr int64_t kOpticalNotificationVideoFrame = 22;
// The one RFID notification that reaches the client.
inline constexpr int64_t kRfidNotificationForwarded = 65547;

std::string ResultReadyText(uint32_t resultType);
// The XML text goes unchanged and may itself hold "&": everything after the second "&".
std::string ResultReadyXmlText(uint32_t resultType, std::string_view xml);
std::string ImageReadyText(uint32_t light, uint32_t page);

// The messages for one result container of the recognition library, in the order they go out:
// "OnResultReady&", then "OnResultReadyXML&" when it has an XML text, then "OnImageReady&" for a
// raw page image.
std::vector<std::string> ResultContainerTexts(const TResultContainer& container);

// "OnNotificationOptical&" with the code and value; nothing for video frames.
std::optional<std::string> OpticalNotificationText(int64_t code, int64_t value);
// "OnNotificationRFID&65547&" with the value; nothing for any other code.
std::optional<std::string> RfidNotificationText(int64_t code, int64_t value);

}  // namespace paravon

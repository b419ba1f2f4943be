#pragma once
// Values several parts of the application start from: how their serial queues
// are named, the operation queue of meeting detection and the dot overlay,
// and the applications the dot overlay leaves alone.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/AsyncOperation.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

// A serial queue labelled with the bundle identifier immediately followed by
// `suffix`: nothing is put between them, so ".AudioRecorderManager" reads as
// identifier, dot, name while "VEZoomApplication" runs on from the identifier.
std::unique_ptr<DispatchQueue> makeBundleQueue(std::string_view suffix);
// The label such a queue gets.
std::string bundleQueueLabel(std::string_view suffix);

// One operation at a time.
std::unique_ptr<OperationQueue> makeSerialOperationQueue();

// The bundle identifiers the dot overlay leaves alone, in order: the
// application itself and its development build, the Dock, password managers,
// the system's authentication and login windows, and web content helpers.
const std::vector<std::string>& dotOverlayBlocklist();

// Queue suffixes of the components that use them.
namespace queueSuffix {
inline constexpr std::string_view veManagerVisibility = ".VEManager_Visibility";
inline constexpr std::string_view veManager = ".VEManager";
inline constexpr std::string_view teamsApp = "VETeamsNewApplication";
inline constexpr std::string_view teamsAppUnsubscribe = "VETeamsNewApplication_Unsubscribe";
inline constexpr std::string_view zoomApp = "VEZoomApplication";
inline constexpr std::string_view zoomAppUnsubscribe = "VEZoomApplication_Unsubscribe";
inline constexpr std::string_view audioRecorderManager = ".AudioRecorderManager";
inline constexpr std::string_view credentialQueue = ".CredentialQueue";
inline constexpr std::string_view requiredPerms = ".RequiredPerms";
inline constexpr std::string_view textSelection = ".TextSelectionQ";
} // namespace queueSuffix

// The developer panels' time format.
inline constexpr std::string_view developerTimeFormat = "MMM d, h:mm:ss.SSS a";

} // namespace velmora::app

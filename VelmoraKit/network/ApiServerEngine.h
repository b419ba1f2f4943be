#pragma once
// The local servers' engine in the network module: Qt's HTTP server behind
// the request gate, with WebSocket sessions.
#include <memory>
#include <string>

#include "VelmoraKit/cloud/NetworkModule.h"

namespace velmora {

std::unique_ptr<ApiServerEngine> makeQtApiServerEngine(const std::string& name);

} // namespace velmora

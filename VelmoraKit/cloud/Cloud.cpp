#include "VelmoraKit/cloud/Cloud.h"

#include "VelmoraKit/system/Config.h"

namespace velmora {

Cloud& Cloud::shared() {
    static Cloud* cloud = new Cloud(); // never destroyed: other singletons may use it at exit
    return *cloud;
}

std::optional<std::string> Cloud::approot() const {
    const auto stacks = Config::lookup("stacks");
    const std::string name = stacks["default"].text().value_or("local");
    const auto stack = stacks[name];
    if (!stack.isMapping()) return std::nullopt;
    if (auto root = stack["approot"].text()) return root;
    return name;
}

} // namespace velmora

#pragma once
// The process-wide backend client.
#include <memory>
#include <optional>
#include <string>

#include "VelmoraKit/core/Atomic.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora {

class Cloud {
public:
    // Created on first use, kept for the life of the process.
    static Cloud& shared();

    Cloud(const Cloud&) = delete;
    Cloud& operator=(const Cloud&) = delete;

    // Whether the backend is reachable: false at creation. Read the current
    // value under the wrapper's lock:
    //   Cloud::shared().serviceAvailable.mutate([](auto& s) { return s->value(); })
    Atomic<std::shared_ptr<CurrentValueSubject<bool>>> serviceAvailable{
        std::make_shared<CurrentValueSubject<bool>>(false)};

    // The root of the application directories: the `approot` of the active
    // stack of config.yaml (the stack `stacks.default` names, "local" when it
    // names none), the stack's own name when it sets no approot, and nothing
    // when there is no such stack. Never fails.
    std::optional<std::string> approot() const;

private:
    Cloud() = default;
};

} // namespace velmora

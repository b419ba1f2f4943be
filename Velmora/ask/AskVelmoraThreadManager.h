#pragma once
// The shared list of Ask threads, fetched from the backend, and the thread
// selected in it.
#include <optional>
#include <string>

#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"

namespace velmora::app {

class AskVelmoraThreadManager {
public:
    static AskVelmoraThreadManager& shared();

    // The threads as the backend lists them (an array), empty until fetched.
    CurrentValueSubject<JSON> threads{JSON(JSON::Array{})};
    // Selected once the list holding it has arrived.
    CurrentValueSubject<std::optional<std::string>> selectedThreadId{std::nullopt};

    // Fetches the list and then selects `threadId` (when given); `inBackground`
    // false marks a fetch the user waits for.
    void getThreads(std::optional<std::string> selectingThreadId, bool inBackground);
    CurrentValueSubject<bool> loading{false};

private:
    AskVelmoraThreadManager() = default;
    Cancellable fetch_;
};

} // namespace velmora::app

#pragma once
// The summary of the document, page or conversation in the frontmost window
// of another application: its record's title, a blank line and its text,
// sent as the text operation "highlight" with "op" "summarize", the answer
// published as it streams in. The summary widget owns one and starts it when
// it appears and again on regenerate; the newer run replaces the older one.
#include <memory>
#include <optional>
#include <string>

#include "Velmora/dot/widgets/ZidozerivAnswer.h"
#include "VelmoraKit/core/Subject.h"

namespace zudevoz {
class DOR;
}

namespace velmora::app {

class SummarizerViewModel : public std::enable_shared_from_this<SummarizerViewModel> {
public:
    // The most characters of document text sent.
    static constexpr std::size_t maxContentLength = 100000;

    SummarizerViewModel() = default;

    CurrentValueSubject<std::optional<std::string>> title{std::nullopt};
    CurrentValueSubject<std::optional<std::string>> application{std::nullopt};
    // True once the current answer has ended normally.
    CurrentValueSubject<bool> isFullResponse{false};
    CurrentValueSubject<AnswerState> result{AnswerState::idle()};

    // Main thread. Summarizes the frontmost record; `refresh` goes into the request as given.
    void summarize(bool refresh);
    // Main thread. Sends assembled content with the current application and streams the answer.
    void summarize(const std::string& content, bool refresh);

    // The text sent for a record whose body is already known (none: read from
    // the record itself), capped at maxContentLength characters.
    static std::string content(const zudevoz::DOR& dor, const std::optional<std::string>& fileText);

private:
    ZidozerivAnswer answer_;
    // Bumped by each summarize(refresh:): a file read of an older run is dropped.
    std::uint64_t run_ = 0;
};

} // namespace velmora::app

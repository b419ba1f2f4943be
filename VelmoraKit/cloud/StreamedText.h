#pragma once
// The text of an answer that arrives in pieces, held to bounds that a broken
// or hostile backend cannot push past. Pieces are gathered and shown together
// at most every `mergeSeconds`, so the window does one update for many
// events; the text stops at `maxBytes` (cut at a character's end); a stream
// that sends nothing for `idleSeconds`, or is still going after
// `totalSeconds`, is stopped. Timers run on the platform clock. Main thread.
//
//   text_ = std::make_unique<StreamedText>(
//       [](const std::string& text) { show(text); },
//       [](StreamedText::Stop why) { stopStream(why); });
//   text_->add(piece);   // for each event
//   text_->finish();     // at the stream's end: shows the rest
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velmora::cloud {

class StreamedText {
public:
    struct Limits {
        std::size_t maxBytes = 512 * 1024;
        double mergeSeconds = 0.05;
        double idleSeconds = 60;
        double totalSeconds = 600;
    };
    enum class Stop { tooLong, quiet, overtime };

    // The limits new texts take; tests make them small.
    static Limits defaultLimits();
    static void setDefaultLimits(const Limits& limits);
    // What the user is told about a stream a bound ended.
    static std::string describe(Stop why);

    // `show` gets the whole text each time something new is shown; `stopped`
    // is called once when a bound ends the stream (after the text so far was
    // shown). Either may destroy this object.
    StreamedText(std::function<void(const std::string& text)> show, std::function<void(Stop why)> stopped,
                 Limits limits = defaultLimits());
    ~StreamedText();
    StreamedText(const StreamedText&) = delete;
    StreamedText& operator=(const StreamedText&) = delete;

    // An event arrived with `piece` (may be empty: it still shows the stream is alive).
    void add(std::string_view piece);
    // The stream ended: what is still unshown is shown; no bound applies any more.
    void finish();
    // The stream outran a bound of its own (events the main thread did not
    // take in time, or its size): ends as at `maxBytes`, with the text so far.
    void cut();
    const std::string& text() const;
    bool isStopped() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace velmora::cloud

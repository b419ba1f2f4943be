#pragma once
// Lets the user keep a copy of a meeting's audio anywhere: asks where (a save
// dialog suggesting the meeting's title, AAC files only), then copies the
// local file there, replacing a file of that name, and shows an alert when the
// copy fails. The copy goes to a temporary file beside the target that is
// renamed over it, so a failed copy leaves the old file as it was; it runs off
// the main thread.
//
//   SaveAudioPanel::make(localFile, meeting.title)->show();   // nobody needs to hold it
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velmora::app {

class SaveAudioPanel : public std::enable_shared_from_this<SaveAudioPanel> {
public:
    static std::shared_ptr<SaveAudioPanel> make(std::filesystem::path url, std::string title);

    // Main thread; returns at once. The dialog's answer keeps the panel alive until it has run.
    void show();
    // Runs on the main queue once the panel is done (cancelled, saved or failed; tests).
    void onFinished(std::function<void()> finished) { finished_ = std::move(finished); }

    const std::filesystem::path url;
    const std::string title;

private:
    SaveAudioPanel(std::filesystem::path url, std::string title) : url(std::move(url)), title(std::move(title)) {}
    void save(const std::filesystem::path& chosen);
    void failed(const std::filesystem::path& chosen, const std::string& error);
    void finish();

    std::function<void()> finished_;
};

} // namespace velmora::app

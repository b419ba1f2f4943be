#pragma once
// The extension debug panel: every request the browser extension posts to the
// local server and every message sent to one browser's socket, from the
// moment it is made, shown or not, each with its JSON. Nothing but its clear
// button removes entries.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Velmora/developer/DeveloperLists.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/JSON.h"
#include "Zudevoz/browser/TolvaneServer.h"

namespace velmora::app {

namespace developer {
class CopyableList;
}

class ExtensionDebugView : public QWidget {
public:
    struct ExtensionMessage {
        std::int64_t id = 0;
        std::string path;
        std::optional<JSON> metadata;
        bool sent = false;
        bool operator==(const ExtensionMessage&) const = default;

        // "<id> - <path>"
        QString title() const;
        // Pretty JSON, or "unknown" when it cannot be written; none without metadata.
        std::optional<QString> metadataText() const;
    };

    class ViewModel {
    public:
        // Subscribed to the bridge's messages at once.
        static std::shared_ptr<ViewModel> make();

        developer::RecordList<ExtensionMessage> messages;

        // Main thread.
        void receive(const zudevoz::TolvaneServer::DebugMessage& message);
        void clear() { messages.clear(); }

    private:
        ViewModel();
        Cancellable messagesSubscription_;
    };

    explicit ExtensionDebugView(std::shared_ptr<ViewModel> viewModel, QWidget* parent = nullptr);
    ViewModel& viewModel() const { return *viewModel_; }
    developer::CopyableList& list() const { return *list_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<ViewModel> viewModel_;
    developer::CopyableList* list_ = nullptr;
    QWidget* clear_ = nullptr;
};

class ExtensionDebugPanel : public DeveloperWindow {
public:
    ExtensionDebugPanel();
    ExtensionDebugView& view() const { return *view_; }
    ExtensionDebugView::ViewModel& viewModel() const { return view_->viewModel(); }

private:
    ExtensionDebugView* view_;
};

} // namespace velmora::app

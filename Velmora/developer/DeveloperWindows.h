#pragma once
// The developer windows: live event stream, document records, telemetry,
// the extension's debug view, the upload queue and the audio upload panel.
// Each shows itself when made; for now each shows its title.
#include <QWidget>

namespace velmora::app {

class DeveloperWindow : public QWidget {
public:
    DeveloperWindow(const QString& objectName, const QString& title);
};

struct EventStreamWindow : DeveloperWindow {
    EventStreamWindow() : DeveloperWindow("eventStreamWindow", "Event Stream") {}
};
struct DORListWindow : DeveloperWindow {
    DORListWindow() : DeveloperWindow("dorListWindow", "DOR List") {}
};
struct TelemetryPanel : DeveloperWindow {
    TelemetryPanel() : DeveloperWindow("telemetryPanel", "Telemetry") {}
};
struct ExtensionDebugPanel : DeveloperWindow {
    ExtensionDebugPanel() : DeveloperWindow("extensionDebugPanel", "Extension Debug") {}
};
struct UploadQueueStreamWindow : DeveloperWindow {
    UploadQueueStreamWindow() : DeveloperWindow("uploadQueueStreamWindow", "Upload Queue") {}
};
struct AudioTranscriptionPanel : DeveloperWindow {
    AudioTranscriptionPanel() : DeveloperWindow("audioTranscriptionPanel", "Upload Audio File") {}
};

} // namespace velmora::app

#pragma once
// The icon of another application: the installed application's own icon (the
// generic one when it is not installed), or, when the backend holds the icon
// as a blob, that picture with the local icon standing in until it arrives.
#include <optional>
#include <string>

#include <QImage>
#include <QWidget>

namespace velmora::app {

class AppIcon : public QWidget {
public:
    AppIcon(std::string bundleIdentifier, std::optional<std::string> iconBlobId, double size,
            bool sendSingleRequestsForSameId, QWidget* parent = nullptr);

    // The installed application's icon, else the generic application icon.
    static QImage localIcon(const std::string& bundleIdentifier);

    // The view shown now: the local icon, or the blob picture once loaded.
    QWidget* currentView() const;
    bool showsBlobImage() const;

private:
    QWidget* content_ = nullptr;
    class VelmoraAsyncImage* blobImage_ = nullptr;
};

} // namespace velmora::app

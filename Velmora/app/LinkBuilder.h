#pragma once
// The maker's legal pages, and opening the privacy and terms pages in the
// user's browser with a usage event for each opening.
#include <QUrl>

#include "VelmoraKit/core/TelemetryVocabulary.h"

namespace velmora::app {

class LinkBuilder {
public:
    LinkBuilder() = delete;

    static const QUrl& privacyURL();
    static const QUrl& termsURL();
    static const QUrl& trustURL();

    static void openPrivacyPage(telemetry::MDValues source);
    static void openTermsPage(telemetry::MDValues source);

private:
    static void openPage(const QUrl& page, telemetry::MDValues linkValue, telemetry::MDValues source);
};

} // namespace velmora::app

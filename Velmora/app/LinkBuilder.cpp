#include "Velmora/app/LinkBuilder.h"

#include "Platform/Workspace.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

const QUrl& LinkBuilder::privacyURL() {
    static const QUrl url(QStringLiteral("https://www.velmora.app/privacy"));
    return url;
}

const QUrl& LinkBuilder::termsURL() {
    static const QUrl url(QStringLiteral("https://www.velmora.app/terms"));
    return url;
}

const QUrl& LinkBuilder::trustURL() {
    static const QUrl url(QStringLiteral("https://trust.velmora.app"));
    return url;
}

void LinkBuilder::openPrivacyPage(telemetry::MDValues source) { openPage(privacyURL(), telemetry::MDValues::privacy_policy, source); }

void LinkBuilder::openTermsPage(telemetry::MDValues source) { openPage(termsURL(), telemetry::MDValues::terms_and_conditions, source); }

void LinkBuilder::openPage(const QUrl& page, telemetry::MDValues linkValue, telemetry::MDValues source) {
    Telemetry::recordV2(telemetry::Command::legal_notes_clicked, {{telemetry::MDKeys::value, linkValue}, {telemetry::MDKeys::source, source}});
    platform::Workspace::shared()->openURLWithDefaultApplication(page.toString().toStdString());
}

} // namespace velmora::app

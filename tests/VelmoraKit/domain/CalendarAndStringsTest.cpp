#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <thread>
#include <vector>

#include "Platform/sim/SimulatedCalendarParticipant.h"
#include "VelmoraKit/domain/CalendarParticipants.h"
#include "VelmoraKit/domain/FrameworkStrings.h"
#include "support/RecentLog.h"

using namespace velmora;
using platform::sim::SimulatedCalendarParticipant;

TEST(CalendarParticipants, TypeNames) {
    const char* names[] = {"unknown", "person", "room", "resource", "group"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(participantTypeDescription(i), names[i]);
    EXPECT_FALSE(test::loggedContaining("new participant type found: "));
    EXPECT_EQ(participantTypeDescription(7), "unknown");
    EXPECT_TRUE(test::wasLogged(std::nullopt, "new participant type found: 7"));
    EXPECT_EQ(participantTypeDescription(-1), "unknown");
}

TEST(CalendarParticipants, EmailTakenInOrder) {
    struct Case {
        const char* what;
        std::optional<std::string> url;
        std::string description;
        std::optional<QVariant> emailAddress;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"mailto URL", "mailto:ann@example.com", "email = other@example.com;", QVariant("kv@example.com"), "ann@example.com"},
        {"MAILTO is not mailto", "MAILTO:ann@example.com", "<EKAttendee> {email = bob@example.com; status = 2}", std::nullopt,
         "bob@example.com"},
        {"description", "https://example.com/u/1", "<EKAttendee> {name = Bob; email = bob@example.com; role = 1}",
         std::nullopt, "bob@example.com"},
        {"empty address in the description", std::nullopt, "{email = ; name = x}", QVariant("kv@example.com"), ""},
        {"description up to the next marker", std::nullopt, "email = a@example.com email = b;", std::nullopt,
         "a@example.com "},
        {"key value", std::nullopt, "{name = Cleo}", QVariant("cleo@example.com"), "cleo@example.com"},
        {"key value that is no text", std::nullopt, "{name = Cleo}", QVariant(42), std::nullopt},
        {"nothing", std::nullopt, "{name = Dan}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SimulatedCalendarParticipant p;
        p.urlText = c.url;
        p.descriptionText = c.description;
        p.emailAddress = c.emailAddress;
        EXPECT_EQ(participantEmail(p), c.expected) << c.what;
    }
}

namespace {
class GermanStrings : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char* = nullptr, int = -1) const override {
        if (QByteArray(context) == "Localizable" && QByteArray(sourceText) == "failed_signin") return "Anmeldung fehlgeschlagen";
        return {};
    }
    bool isEmpty() const override { return false; }
};
} // namespace

TEST(FrameworkStrings, DefaultsWithoutATranslation) {
    const std::pair<const std::string&, const char*> table[] = {
        {FrameworkStrings::emailAlreadyUsed(), "An account with this email address already exists."},
        {FrameworkStrings::error(), "Error"},
        {FrameworkStrings::failedSignin(), "Sign In Failed"},
        {FrameworkStrings::failedSigninMessage(), "Could not sign in. Please try again."},
        {FrameworkStrings::failedSignup(), "Sign Up Failed"},
        {FrameworkStrings::failedSignupMessage(), "Could not sign up. Please try again."},
        {FrameworkStrings::genericErrorDescription(), "An error occured, please try again later"},
        {FrameworkStrings::invalidEmail(), "Invalid Email"},
        {FrameworkStrings::invalidEmailMessage(), "Please enter a valid email address"},
        {FrameworkStrings::invalidPassword(), "Invalid Password"},
        {FrameworkStrings::invalidPasswordMessage(), "Please enter a valid password"},
    };
    for (const auto& [text, expected] : table) EXPECT_EQ(text, expected);
    EXPECT_EQ(FrameworkStrings::text("invalid_email"), "Invalid Email");
    EXPECT_EQ(FrameworkStrings::text("nope"), "");
}

TEST(FrameworkStrings, ATranslationIsReadOnceAndKept) {
    GermanStrings german;
    QCoreApplication::installTranslator(&german);
    std::vector<std::thread> readers;
    std::vector<std::string> seen(8);
    for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = FrameworkStrings::failedSignin(); });
    for (auto& t : readers) t.join();
    for (const auto& s : seen) EXPECT_EQ(s, "Anmeldung fehlgeschlagen");
    EXPECT_EQ(FrameworkStrings::error(), "Error");
    QCoreApplication::removeTranslator(&german);
    // Kept after the language changes back.
    EXPECT_EQ(FrameworkStrings::failedSignin(), "Anmeldung fehlgeschlagen");
}

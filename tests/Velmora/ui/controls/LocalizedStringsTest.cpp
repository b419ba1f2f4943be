#include "Velmora/ui/controls/LocalizedStrings.h"

#include <QLocale>
#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace velmora;
using namespace velmora::app;

namespace {

// A table for the user's first language, in a folder of its own.
struct TableFolder {
    test::TempDir dir;
    explicit TableFolder(const std::string& json) {
        const std::string language = QLocale::system().uiLanguages().value(0, "en").toStdString();
        std::filesystem::create_directories(dir / language);
        dir.write(language + "/Localizable.json", json);
        const QString path = QString::fromStdString(dir.path().string());
        LocalizedStrings::setTablesDirectoryForTesting(&path);
    }
    ~TableFolder() { LocalizedStrings::setTablesDirectoryForTesting(nullptr); }
};

} // namespace

TEST(LocalizedStringsTest, WithoutATableEveryEntryIsItsDefaultTextExactly) {
    test::TempDir empty;
    const QString path = QString::fromStdString(empty.path().string());
    LocalizedStrings::setTablesDirectoryForTesting(&path);
    const struct {
        const QString& text;
        const char* expected;
    } cases[] = {
        {LocalizedStrings::weVeSentEmail(), "We’ve sent an email to "},
        {LocalizedStrings::withVerifyEmail(), " verify your email. If you don’t see this after a few minutes, please check your spam folder."},
        {LocalizedStrings::withPasswordResetInstructions(), " with password reset instructions. If you don’t see this after a few minutes, please check your spam folder."},
        {LocalizedStrings::dontHaveAnAccount(), "Don't have an account?"},
        {LocalizedStrings::letSGetStarted(), "Let’s get you started"},
        {LocalizedStrings::termsConditions(), "Terms & Conditions"},
        {LocalizedStrings::completed(), "Complete"},
        {LocalizedStrings::findMoreListenMaya(), "Listen to Maya explain"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
    EXPECT_EQ(LocalizedStrings::ofCompleted(3, 5), "3 of 5 Completed");
    EXPECT_EQ(LocalizedStrings::welcomeWhatSYourEmail("Ana"), QString::fromUtf8("Welcome Ana, what’s your email address?"));
    EXPECT_EQ(LocalizedStrings::welcomeWhatSYourEmail(std::string("100% Jo")),
              QString::fromUtf8("Welcome 100% Jo, what’s your email address?"));
    LocalizedStrings::setTablesDirectoryForTesting(nullptr);
}

TEST(LocalizedStringsTest, TranslationsReplaceDefaultsAndOnlyPlaceholdersAreFilled) {
    TableFolder table(R"json({
        "confirm": "Bestätigen 100%",
        "with_verify email": " bestätige deine E-Mail.",
        "with_verify_email": "wrong key",
        "of_completed": "%2$@ gesamt, %1$@ fertig (%d %s %)",
        "welcome_what_s_your_email": "Hallo %@!"
    })json");
    EXPECT_EQ(LocalizedStrings::confirm(), QString::fromUtf8("Bestätigen 100%")); // "%" shows as it is
    EXPECT_EQ(LocalizedStrings::withVerifyEmail(), QString::fromUtf8(" bestätige deine E-Mail."));
    EXPECT_EQ(LocalizedStrings::ofCompleted(3, 5), "5 gesamt, 3 fertig (%d %s %)");
    EXPECT_EQ(LocalizedStrings::welcomeWhatSYourEmail("%@"), "Hallo %@!"); // a value is never read as a format
    EXPECT_EQ(LocalizedStrings::password(), "Password");                   // not in the table
    EXPECT_EQ(LocalizedStrings::lookup("Localizable", "of_completed", {"1.5"}, "x"), " gesamt, 1.5 fertig (%d %s %)"); // a missing value fills nothing
}

TEST(LocalizedStringsTest, ValuesDescribeThemselves) {
    EXPECT_EQ(LocalizedStrings::describe(3), "3");
    EXPECT_EQ(LocalizedStrings::describe(3.0), "3.0");
    EXPECT_EQ(LocalizedStrings::describe(2.5), "2.5");
    EXPECT_EQ(LocalizedStrings::describe(true), "true");
    EXPECT_EQ(LocalizedStrings::describe(std::string_view("Jo")), "Jo");
}

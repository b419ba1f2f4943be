#pragma once
// The fixed texts the application translates: one accessor per entry of the
// strings table "Localizable", with its English default where the table
// holds no translation.
//
//   title_->setText(LocalizedStrings::diveRightIn());
//   label_->setText(LocalizedStrings::ofCompleted(3, 5));   // "3 of 5 Completed"
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace velmora::app {

// Entries without placeholders: accessor, key, default text.
#define VELMORA_LOCALIZED_STRINGS(X) \
    X(addANote, "Add a note", "Add a note") \
    X(answerPrefix, "A. ", "A. ") \
    X(alreadyHaveAnAccount, "already_have_an_account", "Already have an account?") \
    X(andAcknowledgeOur, "and_acknowledge_our", "and acknowledge our") \
    X(askVelmoraGenerateMessage, "ask_velmora_generate_message", "Ask Velmora to generate a message for you") \
    X(bySigningInYouAgree, "by_signing_in_you_agree", "By signing in you agree to our") \
    X(cancelExit, "cancel_exit", "Cancel and Exit") \
    X(checkYourInbox, "check_your_inbox", "Check your inbox") \
    X(completed, "completed", "Complete") \
    X(confirm, "confirm", "Confirm") \
    X(copied, "copied", "Copied!") \
    X(createAccountBtn, "create_account_btn", "Create Account") \
    X(createAnAccount, "create_an_account", "Create An Account") \
    X(createPassword, "create_password", "Create password") \
    X(createWithLoginLink, "create_with_login_link", "Create with Login Link") \
    X(createWithPassword, "create_with_password", "Create with Password") \
    X(diveRightIn, "dive_right_in", "Dive Right In") \
    X(dontHaveAnAccount, "dont_have_an_account", "Don't have an account?") \
    X(enterNotesOrBookmarksBelow, "Enter Notes or Bookmarks below", "Enter Notes or Bookmarks below") \
    X(enterTextOrLeaveEmptyToRemove, "Enter your text here or leave it empty to remove  from list.", "Enter your text here or leave it empty to remove  from list.") \
    X(enterTranscriptionName, "enter_transcription_name", "Enter Transcription Name") \
    X(escapeKey, "Esc ", "Esc ") \
    X(enterYourEmail, "enter_your_email", "Enter your email address") \
    X(enterYourFirstName, "enter_your_first_name", "Enter your first name") \
    X(enterYourLastName, "enter_your_last_name", "Enter your last name") \
    X(enterYourPassword, "enter_your_password", "Enter your password") \
    X(findMoreBook, "find_more_book", "Book a call") \
    X(findMoreListenMaya, "find_more_listen_maya", "Listen to Maya explain") \
    X(findMoreSchedule, "find_more_schedule", "Schedule a walkthrough below.") \
    X(findMoreStillNeedHelp, "find_more_still_need_help", "Need some help?") \
    X(findMoreWhatIs, "find_more_what_is", "What is") \
    X(incomplete, "incomplete", "Incomplete") \
    X(learnVelmora, "learn_velmora", "Learn Velmora") \
    X(letSGetStarted, "let_s_get_started", "Let’s get you started") \
    X(login, "login", "Log in") \
    X(loginLink, "login_link", "Login Link") \
    X(loginToVelmora, "login_to_velmora", "Log in to Velmora") \
    X(loginWithLoginLink, "login_with_login_link", "Log in with Login Link") \
    X(markAsCompleted, "mark_as_completed", "Mark as completed") \
    X(moveToAppsFolder, "move_to_apps_folder", "Move to Applications") \
    X(needsFromAppsFolder, "needs_from_apps_folder", "Velmora needs to be run from the Applications folder") \
    X(noAvailableTutorials, "no_available_tutorials", "There are no tutorials available at this time") \
    X(notFoundAnyResult, "not_found_any_result", "We couldn't find any results for") \
    X(nowLetCreatePassword, "now_let_create_password", "Now let’s create your password") \
    X(password, "password", "Password") \
    X(toDismiss, "to dismiss", "to dismiss") \
    X(permissionsAccessibilityConfirm, "permissions_accessibility_confirm", "Enable Accessibility") \
    X(permissionsAccessibilityDescription, "permissions_accessibility_description", "Accessibility access allows you to use Velmora across all of your applications.") \
    X(permissionsAccessibilityTitle, "permissions_accessibility_title", "Accessibility") \
    X(permissionsAddChrome, "permissions_add_chrome", "Add to Chrome") \
    X(permissionsAddSafari, "permissions_add_safari", "Add to Safari") \
    X(permissionsDiskConfirm, "permissions_disk_confirm", "Enable Disk Access") \
    X(permissionsDiskDescription, "permissions_disk_description", "Disk Access allows you to easily and quickly reference files, documents, and PDFs on your device.") \
    X(permissionsDiskTitle, "permissions_disk_title", "Disk Access") \
    X(permissionsEnableVelmora, "permissions_enable_velmora", "Enable Velmora in System Settings") \
    X(permissionsExtensionsDescription, "permissions_extensions_description", "The browser extension allows you to transcribe your meetings and easily find anything you've seen in your browser with Velmora.") \
    X(permissionsExtensionsTitle, "permissions_extensions_title", "Add Browser Extension") \
    X(permissionsFindOut, "permissions_find_out", "Find out more") \
    X(permissionsGoBack, "permissions_go_back", "Go back") \
    X(permissionsMicConfirm, "permissions_mic_confirm", "Enable Microphone") \
    X(permissionsMicDescription, "permissions_mic_description", "Microphone access allows you to transcribe your meetings with Velmora.") \
    X(permissionsMicTitle, "permissions_mic_title", "Microphone") \
    X(permissionsScreenConfirm, "permissions_screen_confirm", "Enable Screen Recording") \
    X(permissionsScreenDescription, "permissions_screen_description", "Screen Recording access allows you to transcribe your meetings and easily find anything you've seen with Velmora.") \
    X(permissionsScreenTitle, "permissions_screen_title", "Screen Recording") \
    X(permissionsV2, "permissions_v2", "Permissions") \
    X(privacyPolicy, "privacy_policy", "Privacy Policy") \
    X(rememberYourPassword, "remember_your_password", "Remember your password?") \
    X(resendEmail, "resend_email", "Resend email") \
    X(resetPassword, "reset_password", "Reset password") \
    X(rightWhenYouNeed, "right_when_you_need", "Right when you need it") \
    X(recordShortcut, "record_shortcut", "Record Shortcut") \
    X(settingsBlocked, "settings_blocked", "Block List") \
    X(settingsBlocklistBlockMe, "settings_blocklist_block_me", "Blocked By Me") \
    X(settingsBlocklistCategories, "settings_blocklist_categories", "Blocked Categories") \
    X(settingsBlocklistNoItems, "settings_blocklist_no_items", "You do not have any blocked items.") \
    X(settingsBlocklistRecordContent, "settings_blocklist_record_content", "Velmora won't capture any content from apps or content you block.") \
    X(signupButton, "signup_button", "Next") \
    X(startedWithPermissions, "started_with_permissions", "Get started with Permissions") \
    X(syncedError, "synced_error", "Failed to load credentials") \
    X(syncedNone, "synced_none", "You haven't synced a calendar.") \
    X(termsAndConditions, "terms_and_conditions", "terms and conditions") \
    X(termsConditions, "terms_conditions", "Terms & Conditions") \
    X(trustCenter, "trust_center", "Trust Center") \
    X(usePassword, "use_password", "Log in with Password") \
    X(verifyEmail, "verify_email", "Verify Email") \
    X(weBringMagic, "we_bring_magic", "We bring you the magic") \
    X(weVeSentEmail, "we_ve_sent_email", "We’ve sent an email to ") \
    X(welcome, "welcome", "Welcome") \
    X(whatSYourEmail, "what_s_your_email", "What’s your email address?") \
    X(whatSYourFirstName, "what_s_your_first_name", "What’s your first name?") \
    X(whatSYourLastName, "what_s_your_last_name", "What’s your last name?") \
    X(withPasswordResetInstructions, "with_password_reset_instructions", " with password reset instructions. If you don’t see this after a few minutes, please check your spam folder.") \
    X(withVerifyEmail, "with_verify email", " verify your email. If you don’t see this after a few minutes, please check your spam folder.") \
    X(withYourLoginLink, "with_your_login_link", " with your login link. If you don’t see this after a few minutes, please check your spam folder.")

class LocalizedStrings {
public:
    LocalizedStrings() = delete;

    // The table's text for `key` (else `defaultText`), with each "%@" (or
    // "%n$@") filled by the arguments in order. Nothing else in the text is
    // read as a format, so a "%" shows as it is.
    static QString lookup(std::string_view table, std::string_view key, const std::vector<QString>& arguments,
                          std::string_view defaultText);

    // Computed once, on first use.
#define VELMORA_DECLARE_STRING(name, key, text) static const QString& name();
    VELMORA_LOCALIZED_STRINGS(VELMORA_DECLARE_STRING)
#undef VELMORA_DECLARE_STRING

    // "%@ of %@ Completed", computed on every call.
    static QString ofCompleted(const auto& completed, const auto& total) {
        return ofCompletedText(describe(completed), describe(total));
    }
    // "Welcome %@, what’s your email address?", computed on every call.
    static QString welcomeWhatSYourEmail(const auto& firstName) { return welcomeWhatSYourEmailText(describe(firstName)); }

    // Where the tables live: "<resources>/strings/<language>/Localizable.json"
    // (a JSON object of key to text). Tests point it elsewhere; null restores it.
    static void setTablesDirectoryForTesting(const QString* directory);

    // The plain textual form of a value.
    static QString describe(const QString& value) { return value; }
    static QString describe(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }
    static QString describe(const char* value) { return QString::fromUtf8(value); }
    static QString describe(const std::string& value) { return describe(std::string_view(value)); }
    static QString describe(std::integral auto value) { return QString::number(value); }
    static QString describe(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString describe(double value);

private:
    static QString ofCompletedText(const QString& completed, const QString& total);
    static QString welcomeWhatSYourEmailText(const QString& firstName);
};

} // namespace velmora::app

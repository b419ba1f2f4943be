#pragma once
// The framework's own user-facing texts, looked up once by key in its
// "Localizable" table, with the default text when the table lacks the key.
#include <string>

namespace velmora {

struct LocalizedStrings {
    static const std::string& email_already_used();
    static const std::string& error();
    static const std::string& failed_signin();
    static const std::string& failed_signin_message();
    static const std::string& failed_signup();
    static const std::string& failed_signup_message();
    static const std::string& generic_error_description();
    static const std::string& invalid_email();
    static const std::string& invalid_email_message();
    static const std::string& invalid_password();
    static const std::string& invalid_password_message();

    // The table's text for `key`, else `fallback`.
    static std::string lookup(const char* key, const char* fallback);
};

} // namespace velmora

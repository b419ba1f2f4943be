#include "VelmoraKit/domain/LocalizedStrings.h"

#include <QCoreApplication>

namespace velmora {

std::string LocalizedStrings::lookup(const char* key, const char* fallback) {
    // An installed translation of the "Localizable" context answers; without one Qt hands the key back.
    const QString text = QCoreApplication::translate("Localizable", key);
    if (text.isEmpty() || text == QString::fromUtf8(key)) return fallback;
    return text.toStdString();
}

#define VELMORA_LOCALIZED(name, fallback)                        \
    const std::string& LocalizedStrings::name() {                \
        static const std::string text = lookup(#name, fallback); \
        return text;                                             \
    }

VELMORA_LOCALIZED(email_already_used, "An account with this email address already exists.")
VELMORA_LOCALIZED(error, "Error")
VELMORA_LOCALIZED(failed_signin, "Sign In Failed")
VELMORA_LOCALIZED(failed_signin_message, "Could not sign in. Please try again.")
VELMORA_LOCALIZED(failed_signup, "Sign Up Failed")
VELMORA_LOCALIZED(failed_signup_message, "Could not sign up. Please try again.")
VELMORA_LOCALIZED(generic_error_description, "An error occured, please try again later")
VELMORA_LOCALIZED(invalid_email, "Invalid Email")
VELMORA_LOCALIZED(invalid_email_message, "Please enter a valid email address")
VELMORA_LOCALIZED(invalid_password, "Invalid Password")
VELMORA_LOCALIZED(invalid_password_message, "Please enter a valid password")

#undef VELMORA_LOCALIZED

} // namespace velmora

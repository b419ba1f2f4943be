#include "VelmoraKit/domain/FrameworkStrings.h"

#include <array>
#include <mutex>

#include <QCoreApplication>

#include "VelmoraKit/core/StringFormat.h"

namespace velmora {

namespace {

struct Entry {
    const char* key;
    const char* defaultText;
    std::once_flag once;
    std::string text;
};

std::array<Entry, 11>& entries() {
    static std::array<Entry, 11> table{{
        {"email_already_used", "An account with this email address already exists.", {}, {}},
        {"error", "Error", {}, {}},
        {"failed_signin", "Sign In Failed", {}, {}},
        {"failed_signin_message", "Could not sign in. Please try again.", {}, {}},
        {"failed_signup", "Sign Up Failed", {}, {}},
        {"failed_signup_message", "Could not sign up. Please try again.", {}, {}},
        {"generic_error_description", "An error occured, please try again later", {}, {}},
        {"invalid_email", "Invalid Email", {}, {}},
        {"invalid_email_message", "Please enter a valid email address", {}, {}},
        {"invalid_password", "Invalid Password", {}, {}},
        {"invalid_password_message", "Please enter a valid password", {}, {}},
    }};
    return table;
}

const std::string& resolve(std::size_t index) {
    Entry& e = entries()[index];
    std::call_once(e.once, [&] {
        // The key is the source text: no translation gives the key back.
        const QString translated = QCoreApplication::translate("Localizable", e.key);
        const std::string found = translated.toStdString();
        e.text = stringFormat(found == e.key ? std::string(e.defaultText) : found);
    });
    return e.text;
}

} // namespace

const std::string& FrameworkStrings::emailAlreadyUsed() { return resolve(0); }
const std::string& FrameworkStrings::error() { return resolve(1); }
const std::string& FrameworkStrings::failedSignin() { return resolve(2); }
const std::string& FrameworkStrings::failedSigninMessage() { return resolve(3); }
const std::string& FrameworkStrings::failedSignup() { return resolve(4); }
const std::string& FrameworkStrings::failedSignupMessage() { return resolve(5); }
const std::string& FrameworkStrings::genericErrorDescription() { return resolve(6); }
const std::string& FrameworkStrings::invalidEmail() { return resolve(7); }
const std::string& FrameworkStrings::invalidEmailMessage() { return resolve(8); }
const std::string& FrameworkStrings::invalidPassword() { return resolve(9); }
const std::string& FrameworkStrings::invalidPasswordMessage() { return resolve(10); }

const std::string& FrameworkStrings::text(std::string_view key) {
    static const std::string none;
    for (std::size_t i = 0; i < entries().size(); ++i) {
        if (key == entries()[i].key) return resolve(i);
    }
    return none;
}

} // namespace velmora

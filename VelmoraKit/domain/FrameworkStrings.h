#pragma once
// The framework's own user-facing texts. Each is looked up once per process
// in the "Localizable" translation context (an installed translator may
// replace the English default) and kept from then on.
#include <string>
#include <string_view>

namespace velmora {

class FrameworkStrings {
public:
    FrameworkStrings() = delete;

    static const std::string& emailAlreadyUsed();
    static const std::string& error();
    static const std::string& failedSignin();
    static const std::string& failedSigninMessage();
    static const std::string& failedSignup();
    static const std::string& failedSignupMessage();
    static const std::string& genericErrorDescription();
    static const std::string& invalidEmail();
    static const std::string& invalidEmailMessage();
    static const std::string& invalidPassword();
    static const std::string& invalidPasswordMessage();

    // The text of a key ("email_already_used", ...); empty for an unknown key.
    static const std::string& text(std::string_view key);
};

} // namespace velmora

#pragma once
// Message formatting in the system's own style: every argument is turned into
// its text first, and each "%@" of the format takes the next text.
#include <concepts>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace velmora {

template <class T>
concept HasDescription = requires(const T& t) {
    { t.description() } -> std::convertible_to<std::string>;
};

// The text that printing a value shows.
template <class T> std::string describe(const T& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<U, std::filesystem::path>) {
        return value.string();
    } else if constexpr (std::is_arithmetic_v<U>) {
        return fmt::format("{}", value);
    } else if constexpr (HasDescription<U>) {
        return std::string(value.description());
    } else if constexpr (std::is_base_of_v<std::exception, U>) {
        return value.what();
    } else if constexpr (std::is_same_v<U, std::error_code>) {
        return value.message();
    } else if constexpr (requires { value.has_value(); *value; }) {
        return value.has_value() ? describe(*value) : std::string("nil");
    } else {
        static_assert(sizeof(U) == 0, "describe: no text for this type");
    }
}

// Replaces each "%@" of `format` with the next text, in order; "%%" gives "%".
// A "%@" without a text left stays as it is.
std::string formatTexts(std::string_view format, const std::vector<std::string>& texts);

template <class... A> std::string stringFormat(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return formatTexts(format, {});
    } else {
        return formatTexts(format, std::vector<std::string>{describe(args)...});
    }
}

} // namespace velmora

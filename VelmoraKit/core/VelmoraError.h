#pragma once
// The shared error for failures no component-specific error covers.
//
//   return std::unexpected(VelmoraError::fileDoesNotExist(path));
//   if (err == VelmoraError::signOut()) ...
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

class VelmoraError {
public:
    struct FileDoesNotExist {
        std::filesystem::path url;
        bool operator==(const FileDoesNotExist&) const = default;
    };
    struct Sensor {
        std::optional<std::string> key; // absent differs from ""
        std::string body;
        bool operator==(const Sensor&) const = default;
    };
    struct WrappedError {
        std::string err;
        bool operator==(const WrappedError&) const = default;
    };
    // Cases without a payload.
    template <int N> struct Plain {
        bool operator==(const Plain&) const = default;
    };
    using UnexpectedNil = Plain<0>;
    using UpdateNotAllowed = Plain<1>;
    using FailExtractDOR = Plain<2>;
    using FailDetectSelectedString = Plain<3>;
    using SignOut = Plain<4>;
    using InvalidData = Plain<5>;
    using InvalidUrl = Plain<6>;
    using EmailNotFound = Plain<7>;
    using RecordingError = Plain<8>;
    using ImageBeganToDownload = Plain<9>;
    using LoginLinkFailed = Plain<10>;

    using Case = std::variant<FileDoesNotExist, Sensor, WrappedError, UnexpectedNil, UpdateNotAllowed, FailExtractDOR,
                              FailDetectSelectedString, SignOut, InvalidData, InvalidUrl, EmailNotFound,
                              RecordingError, ImageBeganToDownload, LoginLinkFailed>;

    VelmoraError(Case value) : value_(std::move(value)) {}

    static VelmoraError fileDoesNotExist(std::filesystem::path url) { return Case(FileDoesNotExist{std::move(url)}); }
    static VelmoraError sensor(std::optional<std::string> key, std::string body) {
        return Case(Sensor{std::move(key), std::move(body)});
    }
    static VelmoraError wrappedError(std::string err) { return Case(WrappedError{std::move(err)}); }
    static VelmoraError unexpectedNil() { return Case(UnexpectedNil{}); }
    static VelmoraError updateNotAllowed() { return Case(UpdateNotAllowed{}); }
    static VelmoraError failExtractDOR() { return Case(FailExtractDOR{}); }
    static VelmoraError failDetectSelectedString() { return Case(FailDetectSelectedString{}); }
    static VelmoraError signOut() { return Case(SignOut{}); }
    static VelmoraError invalidData() { return Case(InvalidData{}); }
    static VelmoraError invalidUrl() { return Case(InvalidUrl{}); }
    static VelmoraError emailNotFound() { return Case(EmailNotFound{}); }
    static VelmoraError recordingError() { return Case(RecordingError{}); }
    static VelmoraError imageBeganToDownload() { return Case(ImageBeganToDownload{}); }
    static VelmoraError loginLinkFailed() { return Case(LoginLinkFailed{}); }

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* get() const { return std::get_if<C>(&value_); }

    // The case's name, as written above ("fileDoesNotExist").
    std::string_view caseName() const;
    // The text shown to the user; absent for every case but wrappedError and loginLinkFailed.
    std::optional<std::string> errorDescription() const;
    // What printing the error shows: errorDescription when there is one, else
    // the case with its payload ("sensor(key: nil, body: ...)").
    std::string description() const;

    bool operator==(const VelmoraError&) const = default;

    // Where wrappedError looks its text up (the application's localised
    // strings, default table). Without a lookup, or when it has no entry,
    // the key itself is the text.
    using LocalizedLookup = std::function<std::optional<std::string>(std::string_view key, std::string_view comment)>;
    static void setLocalizedLookup(LocalizedLookup lookup);

private:
    Case value_;
};

} // namespace velmora

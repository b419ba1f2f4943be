#pragma once
// The backend client's error. Its description ("CloudError: HTTP 404") is what
// the application shows and logs.
#include <string>
#include <variant>

namespace velmora::cloud {

class CloudError {
public:
    // A failure of the transport or another layer, kept as its printed form.
    struct Wrapped {
        std::string error;
        // The call got no HTTP response at all (it does not take part in equality).
        bool noResponse = false;
        bool operator==(const Wrapped& other) const { return error == other.error; }
    };
    struct HttpError {
        int status;
        bool operator==(const HttpError&) const = default;
    };
    struct Unexpected {
        std::string text;
        bool operator==(const Unexpected&) const = default;
    };
    template <int N> struct Plain {
        bool operator==(const Plain&) const = default;
    };
    using ServiceGone = Plain<0>;
    using DataNil = Plain<1>;
    using JsonParseFailed = Plain<2>;
    using CouldNotPrepare = Plain<3>;
    using NotAuthenticated = Plain<4>;
    using CouldNotParseJSON = Plain<5>;
    using EmailAlreadyUsed = Plain<6>;
    using MissingRefreshToken = Plain<7>;

    using Case = std::variant<Wrapped, HttpError, Unexpected, ServiceGone, DataNil, JsonParseFailed, CouldNotPrepare,
                              NotAuthenticated, CouldNotParseJSON, EmailAlreadyUsed, MissingRefreshToken>;

    CloudError(Case value) : value_(std::move(value)) {}

    static CloudError wrapped(std::string error) { return Case(Wrapped{std::move(error)}); }
    // A transport failure before any HTTP response.
    static CloudError noResponse(std::string error) { return Case(Wrapped{std::move(error), true}); }
    static CloudError httpError(int status) { return Case(HttpError{status}); }
    static CloudError unexpected(std::string text) { return Case(Unexpected{std::move(text)}); }
    static CloudError serviceGone() { return Case(ServiceGone{}); }
    static CloudError dataNil() { return Case(DataNil{}); }
    static CloudError jsonParseFailed() { return Case(JsonParseFailed{}); }
    static CloudError couldNotPrepare() { return Case(CouldNotPrepare{}); }
    static CloudError notAuthenticated() { return Case(NotAuthenticated{}); }
    static CloudError couldNotParseJSON() { return Case(CouldNotParseJSON{}); }
    static CloudError emailAlreadyUsed() { return Case(EmailAlreadyUsed{}); }
    static CloudError missingRefreshToken() { return Case(MissingRefreshToken{}); }

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* get() const { return std::get_if<C>(&value_); }
    bool operator==(const CloudError&) const = default;

    // "CloudError: " and the case's text.
    std::string description() const;
    // True for serviceGone, and for a wrapped error whose text says the
    // machine is offline ("Internet", "Could not connect").
    bool isServerConnectionGone() const;
    bool gotNoResponse() const {
        const auto* w = get<Wrapped>();
        return w && w->noResponse;
    }

private:
    Case value_;
};

} // namespace velmora::cloud

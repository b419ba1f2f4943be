#pragma once
// The state of a value a view model fetches, and the error it hands its view.
//
//   GenericLoadingState<void, AccountError> state = GenericLoadingState<void, AccountError>::idle();
//   if (state.finishedLoading()) ...
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <QUuid>

namespace velmora {

template <class T, class E> class GenericLoadingState {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct Success {
        Value value;
    };
    struct Error {
        std::optional<E> error;
    };
    struct Loading {};
    struct Idle {};
    struct BackgroundLoading {};
    using Case = std::variant<Success, Error, Loading, Idle, BackgroundLoading>;

    GenericLoadingState(Case value) : value_(std::move(value)) {}

    static GenericLoadingState success(Value value = {}) { return Case(Success{std::move(value)}); }
    static GenericLoadingState error(std::optional<E> error = std::nullopt) { return Case(Error{std::move(error)}); }
    static GenericLoadingState loading() { return Case(Loading{}); }
    static GenericLoadingState idle() { return Case(Idle{}); }
    static GenericLoadingState backgroundLoading() { return Case(BackgroundLoading{}); }

    const Case& value() const { return value_; }
    template <class C> bool is() const { return std::holds_alternative<C>(value_); }
    template <class C> const C* get() const { return std::get_if<C>(&value_); }

    // Success or error, with or without an error.
    bool finishedLoading() const { return is<Success>() || is<Error>(); }

    // Only for states whose success carries nothing: the same case is equal,
    // whatever errors two error states carry.
    bool operator==(const GenericLoadingState& other) const
        requires std::is_void_v<T>
    {
        return value_.index() == other.value_.index();
    }

private:
    Case value_;
};

// The error a screen shows: a headline and an explanation, with an identity
// of its own so that two messages of the same text are still two messages.
struct ErrorMessage {
    QUuid id = QUuid::createUuid();
    std::string title;
    std::string message;

    ErrorMessage(std::string title, std::string message) : title(std::move(title)), message(std::move(message)) {}
};

} // namespace velmora

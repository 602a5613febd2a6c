#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace glintway {

// Why an operation failed: a short stable code for programs ("truncated",
// "disk_full", "not_found") and words for people that name what failed.
struct Error {
    std::string code;
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

// An error on its way into a Result (as std::unexpected is for std::expected):
// `return fail("not_found", "no such run");`.
template <class E>
struct Failure {
    E error;
};

template <class E>
[[nodiscard]] Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

[[nodiscard]] inline Failure<Error> fail(std::string code, std::string message) {
    return {Error{std::move(code), std::move(message)}};
}

// Reading the value of a failed Result (or the error of a good one) is a
// fault in the caller, not a failure of the operation.
class BadResultAccess : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The value of an operation that can fail, or why it failed. The one way to
// fail at a boundary (files, records, store calls); exceptions are kept for
// what a program cannot go on from.
template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    // NOLINTNEXTLINE(google-explicit-constructor): a value is a good result
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class U>
    requires std::is_constructible_v<E, U>
    // NOLINTNEXTLINE(google-explicit-constructor): as std::unexpected
    Result(Failure<U> failure) : v_(std::in_place_index<1>, std::move(failure.error)) {}

    [[nodiscard]] bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] T& value() & { return std::get<0>(checked()); }
    [[nodiscard]] const T& value() const& { return std::get<0>(checked()); }
    [[nodiscard]] T&& value() && { return std::get<0>(std::move(checked())); }
    [[nodiscard]] T* operator->() { return &value(); }
    [[nodiscard]] const T* operator->() const { return &value(); }
    [[nodiscard]] T& operator*() & { return value(); }
    [[nodiscard]] const T& operator*() const& { return value(); }

    template <class U>
    [[nodiscard]] T value_or(U&& fallback) const& {
        return ok() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
    }

    [[nodiscard]] const E& error() const& {
        if (ok()) {
            throw BadResultAccess("the error of a result that has a value");
        }
        return std::get<1>(v_);
    }
    [[nodiscard]] E&& error() && {
        if (ok()) {
            throw BadResultAccess("the error of a result that has a value");
        }
        return std::get<1>(std::move(v_));
    }

private:
    std::variant<T, E>& checked() {
        if (!ok()) {
            throw BadResultAccess("the value of a failed result");
        }
        return v_;
    }
    const std::variant<T, E>& checked() const {
        if (!ok()) {
            throw BadResultAccess("the value of a failed result");
        }
        return v_;
    }

    std::variant<T, E> v_;
};

// An operation that gives nothing but can fail.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class U>
    requires std::is_constructible_v<E, U>
    // NOLINTNEXTLINE(google-explicit-constructor): as std::unexpected
    Result(Failure<U> failure) : error_(std::move(failure.error)), failed_(true) {}

    [[nodiscard]] bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }

    [[nodiscard]] const E& error() const& {
        if (!failed_) {
            throw BadResultAccess("the error of a result that has none");
        }
        return error_;
    }

private:
    E error_{};
    bool failed_ = false;
};

using Status = Result<void>;

} // namespace glintway

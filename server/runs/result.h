// How the runs subsystem reports failure: a call that can fail returns a Result, which holds either its
// value or one line saying why it failed, so the reason travels with the call that failed. What the
// caller must tell apart besides (no such run, a claim that lapsed) is part of the value.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace scores {

// Why a call failed; converts to a Result of any value.
struct Failure {
    std::string why;
};

// The value of a call that gives back nothing but whether it worked.
struct Done {};

// What makes a Result's value: anything its type is made from, but a Failure.
template <class U, class T>
concept ValueOf = std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, Failure>;

template <class T = Done>
class [[nodiscard]] Result {
public:
    template <ValueOf<T> U>
    Result(U&& value) : value_(std::in_place, std::forward<U>(value)) {}
    Result(Failure failure) : error_(std::move(failure.why)) {}

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Why it failed; empty when it did not.
    const std::string& Error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

}  // namespace scores

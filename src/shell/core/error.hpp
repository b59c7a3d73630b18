#pragma once
// src/shell/core: the base every folder may use; it uses nothing of ours.
// The program's one error type: a message. Failures are values, never exceptions.
#include <expected>
#include <string>
#include <utility>

struct Error {
    std::string message;
};

// std::expected with our error, marked [[nodiscard]] (GCC 12's is not): a dropped Result fails
// the build (-Werror). Where dropping one is right, write (void) and say why beside it.
template <class T = void>
struct [[nodiscard]] Result : std::expected<T, Error> {
    using std::expected<T, Error>::expected;
};

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

// Passes a failure on: `auto v = TRY(f());` is f()'s value, or returns f()'s failure unchanged
// from the enclosing function (which returns a Result). `TRY(g());` for a Result<void>. A site
// that adds to the failure or undoes something first checks for itself. A statement expression
// (GCC and clang): only a macro can return from its caller.
#define TRY(...)                                                                         \
    ({                                                                                   \
        auto&& try_result_ = (__VA_ARGS__);                                              \
        if (!try_result_) return std::unexpected<Error>(std::move(try_result_).error()); \
        *std::move(try_result_);                                                         \
    })

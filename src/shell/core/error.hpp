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

// The failure of r, passed on unchanged: `if (!r) return error_of(r);`
template <class T>
std::unexpected<Error> error_of(const Result<T>& r) {
    return std::unexpected<Error>(r.error());
}

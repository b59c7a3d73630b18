#pragma once
// src/shell/core: the base every folder may use; it uses nothing of ours.
// The program's one error type: a message. Failures are values, never exceptions.
#include <expected>
#include <string>
#include <utility>

struct Error {
    std::string message;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

#pragma once
// src/shell/core: the base every folder may use; it uses nothing of ours.
// The program's one error type: a message. Failures are values, never exceptions.
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

struct Error {
    std::string message;
    // The technical text behind a plain message (a library's words, addresses, file names):
    // written to the log when the command fails, never shown.
    std::string detail = {};
    // The other side could not be reached: no connection, no name, no TLS, a broken or
    // stalled transfer. The caller knows which service that was.
    bool unreachable = false;
    // A full disk: the bytes that did not fit, so the caller can name the folder to clear.
    std::uint64_t space_needed = 0;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

// Built as it stands, and compiled again by command.MisspeltArgumentDoesNotCompile with
// KAM_PLANTED_TYPO: a body that reads an argument its command does not declare must not compile.
#include "shell/command/args/ping.hpp"
#include "shell/command/command.hpp"

namespace {

Result<void> ping_body(command::Services&, const command::PingArgs& a) {
#ifdef KAM_PLANTED_TYPO
    if (a.hots.empty()) return fail("no host");
#else
    if (a.host.empty()) return fail("no host");
#endif
    return {};
}

}  // namespace

[[maybe_unused]] constexpr command::Row ping_row = command::row<ping_body>();

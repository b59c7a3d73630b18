/*
 * Opens connections in the background to the five hosts of the token chain, so later requests skip
 * connecting.
 */
#include "auth/ahead.hpp"

namespace auth {

void open_chain_ahead(const Settings& settings, const http::Client& client) {
    http::open_ahead_in_background(client, {settings.msa_origin, settings.xbl_origin, settings.xsts_origin,
                                            settings.game_services_origin, settings.session_server_origin});
}

}  // namespace auth

#include "auth/ahead.hpp"

namespace auth {

std::vector<std::string> chain_origins(const Settings& settings) {
    return {settings.msa_origin, settings.xbl_origin, settings.xsts_origin, settings.game_services_origin,
            settings.session_server_origin};
}

void open_chain_ahead(const Settings& settings, const http::Client& client) {
    http::open_ahead_in_background(client, chain_origins(settings));
}

}  // namespace auth

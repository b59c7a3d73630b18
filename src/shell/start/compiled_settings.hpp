#pragma once
// The values compiled into this build. Included by main.cpp only: the test variant of the
// program defines KAM_TEST_VARIANT there and points every service at the stand-in origin.
#include "shell/core/settings.hpp"

static Settings compiled_settings() {
#ifdef KAM_TEST_VARIANT
    const std::string o = KAM_TEST_ORIGIN;
#ifdef KAM_TEST_SPLIT_ORIGINS
    // Each service on a loopback address of its own, the stand-in's port on each: the
    // latency benchmark puts a delaying relay on every one.
    const auto at = [port = o.substr(o.rfind(':'))](int n) { return "https://127.0.0." + std::to_string(n) + port; };
#else
    const auto at = [&o](int) { return o; };
#endif
    return Settings{
        .site_origin = at(2),
        .CLIENT_ID = KAM_CLIENT_ID,
        .msa_origin = at(3),
        .xbl_origin = at(4),
        .xsts_origin = at(5),
        .game_services_origin = at(6),
        .session_server_origin = at(7),
        .manifest_origin = at(8),
        .asset_origin = at(9),
        .forge_maven_origin = at(9),
        .adoptium_origin = at(9),
        .discord_app_id = KAM_DISCORD_APP_ID,
        .updater_pubkey = KAM_TEST_UPDATER_PUBKEY,
        .ca_file = KAM_TEST_CA_FILE,
    };
#else
    return Settings{
        .site_origin = KAM_SITE_ORIGIN,
        .CLIENT_ID = KAM_CLIENT_ID,
        .msa_origin = KAM_MSA_ORIGIN,
        .xbl_origin = KAM_XBL_ORIGIN,
        .xsts_origin = KAM_XSTS_ORIGIN,
        .game_services_origin = KAM_GAME_SERVICES_ORIGIN,
        .session_server_origin = KAM_SESSION_SERVER_ORIGIN,
        .manifest_origin = KAM_MANIFEST_ORIGIN,
        .asset_origin = KAM_ASSET_ORIGIN,
        .forge_maven_origin = KAM_FORGE_MAVEN_ORIGIN,
        .adoptium_origin = KAM_ADOPTIUM_ORIGIN,
        .discord_app_id = KAM_DISCORD_APP_ID,
        .updater_pubkey = KAM_UPDATER_PUBKEY,
        .ca_file = "",
    };
#endif
}

#pragma once
// The values compiled into this build. Included by main.cpp only: the test variant of the
// program defines KAM_TEST_VARIANT there and points every service at the stand-in origin.
#include "shell/core/settings.hpp"

static Settings compiled_settings() {
#ifdef KAM_TEST_VARIANT
    const std::string o = KAM_TEST_ORIGIN;
    return Settings{
        .site_origin = o,
        .CLIENT_ID = KAM_CLIENT_ID,
        .msa_origin = o,
        .xbl_origin = o,
        .xsts_origin = o,
        .game_services_origin = o,
        .session_server_origin = o,
        .manifest_origin = o,
        .asset_origin = o,
        .forge_maven_origin = o,
        .adoptium_origin = o,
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

#pragma once
// The values compiled into this build. Included by main.cpp only: the test variant of the
// program defines KAM_TEST_VARIANT there and points every service at the stand-in origin.
#include "core/settings.hpp"

static Settings compiled_settings() {
#ifdef KAM_TEST_VARIANT
    const std::string o = KAM_TEST_ORIGIN;
    return Settings{o, KAM_CLIENT_ID, o, o, o, o, o, o, o, o, o, KAM_DISCORD_APP_ID,
                    KAM_TEST_UPDATER_PUBKEY, KAM_TEST_CA_FILE};
#else
    return Settings{KAM_SITE_ORIGIN,           KAM_CLIENT_ID,       KAM_MSA_ORIGIN,
                    KAM_XBL_ORIGIN,            KAM_XSTS_ORIGIN,     KAM_GAME_SERVICES_ORIGIN,
                    KAM_SESSION_SERVER_ORIGIN, KAM_MANIFEST_ORIGIN, KAM_ASSET_ORIGIN,
                    KAM_FORGE_MAVEN_ORIGIN,    KAM_ADOPTIUM_ORIGIN, KAM_DISCORD_APP_ID,
                    KAM_UPDATER_PUBKEY,        ""};
#endif
}

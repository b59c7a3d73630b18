#pragma once
// Every origin and identifier the program uses. Code that needs one receives a Settings;
// tests build their own pointing at stand-ins on 127.0.0.1.
#include <string>

struct Settings {
    std::string site_origin;
    std::string CLIENT_ID;              // Microsoft OAuth client id, 16 lower-case hex digits
    std::string msa_origin;             // Microsoft account sign-in and token endpoint
    std::string xbl_origin;             // Xbox Live user authentication
    std::string xsts_origin;            // XSTS authorization
    std::string game_services_origin;   // Minecraft services
    std::string session_server_origin;  // Minecraft session server
    std::string manifest_origin;        // MANIFEST_ORIGIN
    std::string asset_origin;           // ASSET_ORIGIN
    std::string forge_maven_origin;     // FORGE_MAVEN_ORIGIN
    std::string adoptium_origin;        // ADOPTIUM_ORIGIN
    std::string discord_app_id;         // DISCORD_APP_ID, 19 decimal digits
    std::string updater_pubkey;         // Base64 of a minisign public key file
    std::string ca_file;                // extra CA file to trust; empty: system store only
};

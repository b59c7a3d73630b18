# Every origin and identifier the program needs, compiled in. Outside services default to
# their public origins; the project site to a reserved placeholder (set KAM_SITE_ORIGIN).
set(KAM_SITE_ORIGIN "https://karrowmere.example" CACHE STRING "project site origin (https)")
set(KAM_CLIENT_ID "0000000000000000" CACHE STRING "Microsoft OAuth client id (16 hex digits)")
set(KAM_MSA_ORIGIN "https://login.live.com" CACHE STRING "Microsoft account origin")
set(KAM_XBL_ORIGIN "https://user.auth.xboxlive.com" CACHE STRING "Xbox Live user authentication origin")
set(KAM_XSTS_ORIGIN "https://xsts.auth.xboxlive.com" CACHE STRING "XSTS authorization origin")
set(KAM_GAME_SERVICES_ORIGIN "https://api.minecraftservices.com" CACHE STRING "game services origin")
set(KAM_SESSION_SERVER_ORIGIN "https://sessionserver.mojang.com" CACHE STRING "session server origin")
set(KAM_MANIFEST_ORIGIN "https://piston-meta.mojang.com" CACHE STRING "version manifest origin")
set(KAM_ASSET_ORIGIN "https://resources.download.minecraft.net" CACHE STRING "asset object origin")
set(KAM_FORGE_MAVEN_ORIGIN "https://maven.minecraftforge.net" CACHE STRING "loader maven origin")
set(KAM_ADOPTIUM_ORIGIN "https://api.adoptium.net" CACHE STRING "Java runtime API origin")
set(KAM_DISCORD_APP_ID "1000000000000000000" CACHE STRING "Discord application id (19 digits)")
set(KAM_UPDATER_PUBKEY "" CACHE STRING "Base64 of the minisign public key file of update packages")

add_library(kam_settings INTERFACE)
target_compile_definitions(kam_settings INTERFACE
  KAM_SITE_ORIGIN="${KAM_SITE_ORIGIN}"
  KAM_CLIENT_ID="${KAM_CLIENT_ID}"
  KAM_MSA_ORIGIN="${KAM_MSA_ORIGIN}"
  KAM_XBL_ORIGIN="${KAM_XBL_ORIGIN}"
  KAM_XSTS_ORIGIN="${KAM_XSTS_ORIGIN}"
  KAM_GAME_SERVICES_ORIGIN="${KAM_GAME_SERVICES_ORIGIN}"
  KAM_SESSION_SERVER_ORIGIN="${KAM_SESSION_SERVER_ORIGIN}"
  KAM_MANIFEST_ORIGIN="${KAM_MANIFEST_ORIGIN}"
  KAM_ASSET_ORIGIN="${KAM_ASSET_ORIGIN}"
  KAM_FORGE_MAVEN_ORIGIN="${KAM_FORGE_MAVEN_ORIGIN}"
  KAM_ADOPTIUM_ORIGIN="${KAM_ADOPTIUM_ORIGIN}"
  KAM_DISCORD_APP_ID="${KAM_DISCORD_APP_ID}"
  KAM_UPDATER_PUBKEY="${KAM_UPDATER_PUBKEY}")

# The test variant of the program talks to one stand-in origin for every service and trusts
# the stand-in's CA file; the shipped program trusts only the system store. The CA file lives
# in the build folder: in a shared folder such as /tmp any local user could plant their own.
set(KAM_TEST_ORIGIN "https://127.0.0.1:47443" CACHE STRING "stand-in origin of the test variant")
set(KAM_TEST_CA_FILE "${CMAKE_BINARY_DIR}/standin/ca.pem")
target_compile_definitions(kam_settings INTERFACE
  KAM_TEST_ORIGIN="${KAM_TEST_ORIGIN}" KAM_TEST_CA_FILE="${KAM_TEST_CA_FILE}")

# The test variant checks launcher updates with a throwaway minisign key made in the build
# folder; the world signs its update package with the secret half. Nothing secret is committed.
set(KAM_TEST_UPDATER_DIR ${CMAKE_BINARY_DIR}/standin-updater)
find_program(KAM_MINISIGN minisign)
if(KAM_MINISIGN AND NOT EXISTS ${KAM_TEST_UPDATER_DIR}/updater.pub)
  file(MAKE_DIRECTORY ${KAM_TEST_UPDATER_DIR})
  execute_process(COMMAND ${KAM_MINISIGN} -G -f -W -p ${KAM_TEST_UPDATER_DIR}/updater.pub
                          -s ${KAM_TEST_UPDATER_DIR}/updater.key OUTPUT_QUIET ERROR_QUIET)
endif()
set(KAM_TEST_UPDATER_PUBKEY "")
if(EXISTS ${KAM_TEST_UPDATER_DIR}/updater.pub)
  execute_process(COMMAND base64 -w0 ${KAM_TEST_UPDATER_DIR}/updater.pub
                  OUTPUT_VARIABLE KAM_TEST_UPDATER_PUBKEY OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
target_compile_definitions(kam_settings INTERFACE
  KAM_TEST_UPDATER_PUBKEY="${KAM_TEST_UPDATER_PUBKEY}"
  KAM_TEST_UPDATER_KEY="${KAM_TEST_UPDATER_DIR}/updater.key")

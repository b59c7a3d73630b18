# Every origin and identifier the program needs, compiled in. Each is one line at the end of
# this file, the only place it is written: kam_setting(MEMBER STANDIN DEFAULT "what it is") makes
#   - the cache variable KAM_<MEMBER in upper case>, DEFAULT unless set;
#   - the member MEMBER of Settings (shell/core/settings.hpp), "what it is" beside it;
#   - its value in compiled_settings (shell/start/compiled_settings.hpp): the cache variable's in
#     the shipped program. In the test variant, STANDIN: a number n is the stand-in origin (on
#     127.0.0.n of its own in the latency benchmark), SAME the shipped value, else the value of
#     the variable so named.
# Outside services default to their public origins; the project site to a reserved placeholder
# (set KAM_SITE_ORIGIN).
function(kam_setting member standin default doc)
  string(TOUPPER "KAM_${member}" _var)
  set(${_var} "${default}" CACHE STRING "${doc}")
  _kam_literal(_shipped "${${_var}}")
  if(standin MATCHES "^[0-9]+$")
    set(_test "at(${standin})")
  elseif(standin STREQUAL "SAME")
    set(_test "${_shipped}")
  else()
    _kam_literal(_test "${${standin}}")
  endif()
  set(_kam_members "${_kam_members}    std::string ${member};  // ${doc}\n" PARENT_SCOPE)
  set(_kam_shipped "${_kam_shipped}        .${member} = ${_shipped},\n" PARENT_SCOPE)
  set(_kam_standin "${_kam_standin}        .${member} = ${_test},\n" PARENT_SCOPE)
endfunction()

# out := value as a C++ string literal.
function(_kam_literal out value)
  if(value MATCHES "[\r\n]")
    message(FATAL_ERROR "a setting holds a line break: ${value}")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# The test variant of the program talks to one stand-in origin for every service and trusts
# the stand-in's CA file; the shipped program trusts only the system store. The CA file lives
# in the build folder: in a shared folder such as /tmp any local user could plant their own.
set(KAM_TEST_ORIGIN "https://127.0.0.1:47443" CACHE STRING "stand-in origin of the test variant")
set(KAM_TEST_CA_FILE "${CMAKE_BINARY_DIR}/standin/ca.pem")
add_library(kam_settings INTERFACE)
target_include_directories(kam_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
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

#           member                stand-in                 default                                    what it is
kam_setting(site_origin           2                        "https://karrowmere.example"               "project site origin (https)")
kam_setting(CLIENT_ID             SAME                     "0000000000000000"                         "Microsoft OAuth client id, 16 lower-case hex digits")
kam_setting(msa_origin            3                        "https://login.live.com"                   "Microsoft account sign-in and token origin")
kam_setting(xbl_origin            4                        "https://user.auth.xboxlive.com"           "Xbox Live user authentication origin")
kam_setting(xsts_origin           5                        "https://xsts.auth.xboxlive.com"           "XSTS authorization origin")
kam_setting(game_services_origin  6                        "https://api.minecraftservices.com"        "game services origin")
kam_setting(session_server_origin 7                        "https://sessionserver.mojang.com"         "session server origin")
kam_setting(MANIFEST_ORIGIN       8                        "https://piston-meta.mojang.com"           "version manifest origin")
kam_setting(ASSET_ORIGIN          9                        "https://resources.download.minecraft.net" "asset object origin")
kam_setting(FORGE_MAVEN_ORIGIN    9                        "https://maven.minecraftforge.net"         "loader maven origin")
kam_setting(ADOPTIUM_ORIGIN       9                        "https://api.adoptium.net"                 "Java runtime API origin")
kam_setting(DISCORD_APP_ID        SAME                     "1000000000000000000"                      "Discord application id, 19 decimal digits")
kam_setting(updater_pubkey        KAM_TEST_UPDATER_PUBKEY  ""                                         "Base64 of the minisign public key file of update packages")

# The lines above as fragments of the two headers, rewritten only when they change.
foreach(_part members:core/settings_members shipped:start/settings_shipped standin:start/settings_standin)
  string(REPLACE ":" ";" _part "${_part}")
  list(GET _part 0 _name)
  list(GET _part 1 _file)
  set(_text "// Generated from cmake/settings.cmake; edit that file instead.\n${_kam_${_name}}")
  file(WRITE ${CMAKE_BINARY_DIR}/CMakeFiles/kam_settings/${_file}.inc "${_text}")
  configure_file(${CMAKE_BINARY_DIR}/CMakeFiles/kam_settings/${_file}.inc
                 ${CMAKE_BINARY_DIR}/generated/shell/${_file}.inc COPYONLY)
endforeach()

# Build-time settings of the station. Schools that run their own content
# server may also override the server addresses at run time in setting.ini.
set(VEMLO_CONTENT_SERVER_URL "https://content.vemlo-ege.example" CACHE STRING
    "Base URL of the content server (packs, update list, installer)")
set(VEMLO_PROBE_URL "http://probe.vemlo-ege.example" CACHE STRING
    "Plain-HTTP URL of the connectivity probe")
set(VEMLO_REFERER "https://vemlo-ege.example/" CACHE STRING
    "Referer header sent to the content server")
set(VEMLO_MAKER_SITE "https://vemlo-ege.example/" CACHE STRING
    "The maker's web site, shown in the About dialog")
set(VEMLO_PUBLISHER_KEY "" CACHE STRING
    "Hex Ed25519 public key that signs installers; empty: no update is offered (see station/net/README.md)")
# A key that is set must be usable: a build with a damaged key would
# silently treat updates as not configured. (CMake's regex has no {n}.)
string(STRIP "${VEMLO_PUBLISHER_KEY}" _vemlo_key)
string(LENGTH "${_vemlo_key}" _vemlo_key_length)
if(NOT _vemlo_key_length EQUAL 0
   AND (NOT _vemlo_key_length EQUAL 64 OR NOT _vemlo_key MATCHES "^[0-9A-Fa-f]+$"))
    message(FATAL_ERROR "VEMLO_PUBLISHER_KEY must be empty or 64 hex digits (an Ed25519 public key)")
endif()

set(VEMLO_BUILD_SETTINGS_HEADER ${CMAKE_BINARY_DIR}/generated/BuildSettings.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${VEMLO_BUILD_SETTINGS_HEADER} @ONLY)
add_library(vemlo_build_settings INTERFACE)
target_include_directories(vemlo_build_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)

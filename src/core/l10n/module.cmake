# Message catalog: the data files are checked and turned into typed accessors at
# build time (a missing key, an unknown key or a placeholder mismatch fails the
# build), and compiled into the program's resources.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(NUVORA_L10N_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB NUVORA_L10N_DATA CONFIGURE_DEPENDS ${NUVORA_L10N_DIR}/data/*.json)
set(NUVORA_L10N_OUT ${CMAKE_CURRENT_BINARY_DIR}/core/l10n)

add_custom_command(
  OUTPUT ${NUVORA_L10N_OUT}/app_localizations_keys.inc ${NUVORA_L10N_OUT}/app_localizations_keys.cpp
  COMMAND Python3::Interpreter ${NUVORA_L10N_DIR}/gen_app_localizations.py
          ${NUVORA_L10N_DIR}/data ${NUVORA_L10N_OUT}
  DEPENDS ${NUVORA_L10N_DIR}/gen_app_localizations.py ${NUVORA_L10N_DATA}
  COMMENT "Checking the message catalog and generating its accessors"
  VERBATIM)
target_sources(nuvora_core PRIVATE
  ${NUVORA_L10N_OUT}/app_localizations_keys.inc ${NUVORA_L10N_OUT}/app_localizations_keys.cpp)

qt_add_resources(nuvora_core nuvora_l10n
  PREFIX /l10n
  BASE ${NUVORA_L10N_DIR}/data
  FILES ${NUVORA_L10N_DATA})

# Placement is checked on a screen smaller than the default window.
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${dir}/offscreen-800x600.json")

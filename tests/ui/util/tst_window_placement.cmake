# Placement is checked on a screen larger than the default window.
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${dir}/offscreen-1600x1000.json")

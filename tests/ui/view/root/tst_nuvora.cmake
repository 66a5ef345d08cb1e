# The default placement is checked on a screen larger than the default window
# (the offscreen platform's own screen is 800 x 600).
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${dir}/offscreen-1920x1080.json")

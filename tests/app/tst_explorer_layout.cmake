# The program's own window (from nuvora_app): the main page as the program sets it up.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)
# The window at 1280x800 and larger needs a screen larger than the default.
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_SOURCE_DIR}/ui/view/root/offscreen-1920x1080.json")

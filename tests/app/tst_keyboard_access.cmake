# The program's own window (from nuvora_app): the main page as the program sets it up.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

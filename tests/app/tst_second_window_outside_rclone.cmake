# The program's own messaging between windows (from nuvora_app), as a client window sets it up.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

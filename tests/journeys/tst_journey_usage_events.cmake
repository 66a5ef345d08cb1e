# The composition's own start-up steps (startup.h) are called as the program calls them.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

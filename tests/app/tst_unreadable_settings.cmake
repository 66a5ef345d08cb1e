# The program's own start-up steps (startup.h), as the program calls them.
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

# The program's own window: the main page as the program sets it up.
target_sources(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app/main_page_setup.cpp
                                      ${PROJECT_SOURCE_DIR}/src/app/main_window.cpp)
target_include_directories(${TEST_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

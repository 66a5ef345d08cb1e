# The program's own window: the main page as the program sets it up.
target_link_libraries(${BENCH_TARGET} PRIVATE nuvora_app)
target_include_directories(${BENCH_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/src/app)

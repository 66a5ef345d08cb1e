# The Help tab's addresses this build was configured with, as the test expects
# them (read here from the configuration, not through the program's code).
target_compile_definitions(${TEST_TARGET} PRIVATE
  CONFIGURED_FEEDBACK_URL="${NUVORA_FEEDBACK_URL}"
  CONFIGURED_HOMEPAGE_URL="${NUVORA_HOMEPAGE_URL}")

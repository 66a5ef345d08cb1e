# Two pastes of hundreds of items, each item its own rclone job followed to
# its end: on a busy machine the journey takes longer than the usual limit.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 1500)
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1400000")

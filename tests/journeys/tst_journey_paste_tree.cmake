# Thousands of items, each its own rclone job followed to its end: on a busy
# machine the journey takes longer than the usual limit.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 1800)
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1750000")

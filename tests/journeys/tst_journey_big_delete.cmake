# Thousands of deletes, one item at a time: on a busy machine the journey
# takes longer than the usual limit.
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 1200)
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=1150000")

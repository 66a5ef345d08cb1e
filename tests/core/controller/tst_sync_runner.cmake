# Many runs over a real rclone, several of them slowed and followed over a
# quit and a next start: on a busy machine the whole program takes longer than
# the usual limit (each function keeps its own).
set_tests_properties(${TEST_NAME} PROPERTIES TIMEOUT 1200)

# The real drag with the pointer (realDrag) runs again on a private X server
# with the xcb platform: there the window system itself finds where a drag
# would drop, and the picture under the pointer must never be taken for it.
find_program(NUVORA_XVFB_RUN xvfb-run)
if(NUVORA_XVFB_RUN)
  add_test(NAME ${TEST_NAME}_xcb
    COMMAND ${NUVORA_XVFB_RUN} -a -s "-screen 0 1600x1000x24"
            env QT_QPA_PLATFORM=xcb $<TARGET_FILE:${TEST_TARGET}> realDrag)
  get_test_property(${TEST_NAME} ENVIRONMENT xcb_env)
  # A home of its own: it may run beside the offscreen run.
  string(REPLACE "/home/${TEST_NAME}" "/home/${TEST_NAME}_xcb" xcb_env "${xcb_env}")
  set_tests_properties(${TEST_NAME}_xcb PROPERTIES
    TIMEOUT 600
    FIXTURES_REQUIRED nuvora_processes
    ENVIRONMENT "${xcb_env}")
endif()

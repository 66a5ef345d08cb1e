# A German system: the program must still start in English.
set_property(TEST ${TEST_NAME} APPEND PROPERTY ENVIRONMENT "LANG=de_DE.UTF-8" "LC_ALL=de_DE.UTF-8" "LANGUAGE=de")

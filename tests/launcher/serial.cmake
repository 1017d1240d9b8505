# The X tests of the dialogs use the whole screen (the pointer, the keyboard focus, what
# is visible where): ctest runs them alone, after their names have been discovered.
if(launcher_x11_tests_TESTS)
  set_tests_properties(${launcher_x11_tests_TESTS} PROPERTIES RUN_SERIAL TRUE)
endif()

# Close, quit, session memory across launches, recent documents and drops: the real application
# on demo-page under Xvfb, in gate runs and in user runs driven with xdotool.
foreach(case readopt changed)
  add_test(NAME e2e-lifecycle-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/lifecycle/lifecycle.py
                   $<TARGET_FILE:quorvane> ${case})
  set_tests_properties(e2e-lifecycle-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()
add_test(NAME e2e-lifecycle-user-session
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/lifecycle/user-session.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-lifecycle-user-session PROPERTIES LABELS e2e TIMEOUT 300)
# The close sheet's access keys, and the logout inhibited while there are unsaved changes (a
# session manager of the test's own on the run's private bus).
add_test(NAME e2e-lifecycle-sheet-keys
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/lifecycle/sheet-keys.py
                 $<TARGET_FILE:quorvane>)
add_test(NAME e2e-lifecycle-logout-inhibit
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/lifecycle/logout-inhibit.py
                 $<TARGET_FILE:quorvane>)
set_tests_properties(e2e-lifecycle-sheet-keys e2e-lifecycle-logout-inhibit PROPERTIES LABELS e2e TIMEOUT 300)

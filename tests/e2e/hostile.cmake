# Hostile files, pages and peers against the real application under Xvfb, on demo-page.
foreach(case truncate fifo)
  add_test(NAME e2e-hostile-${case}
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/tests/e2e/hostile/gates.py
                   ${case} $<TARGET_FILE:quorvane>)
  set_tests_properties(e2e-hostile-${case} PROPERTIES LABELS e2e TIMEOUT 300)
endforeach()

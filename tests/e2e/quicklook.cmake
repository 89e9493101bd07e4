# The thumbnail integration installed into a temporary prefix and run as the
# desktop runs it.
add_executable(quicklook-e2e-probe ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/QuickLookProbe.cpp)
target_link_libraries(quicklook-e2e-probe PRIVATE PkgConfig::PIXBUF PkgConfig::GLIB)
add_test(NAME quicklook-install
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/install-test.sh
          ${CMAKE_BINARY_DIR} $<TARGET_FILE:quicklook-e2e-probe>)
set_tests_properties(quicklook-install PROPERTIES LABELS e2e TIMEOUT 120)

# The same on a document that the application saved from demo-page.
add_test(NAME quicklook-demo-page
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display bash ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/install-test.sh
          ${CMAKE_BINARY_DIR} $<TARGET_FILE:quicklook-e2e-probe> $<TARGET_FILE:quorvane>)
set_tests_properties(quicklook-demo-page PROPERTIES LABELS e2e TIMEOUT 300)

# Hostile documents against both programs, each in a child with a memory limit.
add_executable(quicklook-peak ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/PeakMemory.cpp)
add_executable(quicklook-hostile ${CMAKE_SOURCE_DIR}/tests/e2e/quicklook/HostileDocuments.cpp)
target_include_directories(quicklook-hostile PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(quicklook-hostile PRIVATE quorvane-quicklook GTest::gtest)
add_test(NAME quicklook-hostile
  COMMAND quicklook-hostile $<TARGET_FILE:quorvane-thumbnailer> $<TARGET_FILE:quorvane-preview>
          $<TARGET_FILE:quicklook-peak>)
set_tests_properties(quicklook-hostile PROPERTIES LABELS e2e TIMEOUT 600)

# The EXIF reader's fuzz target builds and survives a bounded run.
add_test(NAME quicklook-exif-fuzz
  COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/check.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/fuzz-check
          fuzz-quicklook-exif exif 2000000)
set_tests_properties(quicklook-exif-fuzz PROPERTIES LABELS fuzz TIMEOUT 600 RESOURCE_LOCK fuzz-check)

# Launch time against a bare WebKitGTK program, and the app scheme against nginx.
add_executable(launch-floor ${CMAKE_SOURCE_DIR}/bench/foundation/launch-floor.cpp)
target_link_libraries(launch-floor PRIVATE PkgConfig::WEBKIT)
target_include_directories(launch-floor PRIVATE ${CMAKE_SOURCE_DIR}/bench/common)
add_custom_target(bench-launch
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/foundation/launch.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:launch-floor> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane launch-floor USES_TERMINAL)
add_custom_target(bench-scheme
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/foundation/scheme.py
          $<TARGET_FILE:quorvane> ${CMAKE_SOURCE_DIR}/demo-page $<TARGET_FILE:launch-floor>
  DEPENDS quorvane launch-floor USES_TERMINAL)

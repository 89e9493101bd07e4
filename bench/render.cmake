# Drawing pages against a bare WebKitGTK window with the engine's default settings: input latency
# while WebGL draws every frame, and the frame rate of a heavy WebGL scene.
add_executable(render-floor ${CMAKE_SOURCE_DIR}/bench/render/render-floor.cpp)
target_link_libraries(render-floor PRIVATE PkgConfig::WEBKIT)
target_include_directories(render-floor PRIVATE ${CMAKE_SOURCE_DIR}/bench/common)
find_package(X11 REQUIRED)
add_executable(input-events ${CMAKE_SOURCE_DIR}/bench/render/input-events.c)
target_link_libraries(input-events PRIVATE X11::X11 X11::Xtst)
add_custom_target(bench-render
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display python3 ${CMAKE_SOURCE_DIR}/bench/render/render.py
          $<TARGET_FILE:quorvane> $<TARGET_FILE:render-floor> $<TARGET_FILE:input-events> ${CMAKE_SOURCE_DIR}/demo-page
  DEPENDS quorvane render-floor input-events USES_TERMINAL)

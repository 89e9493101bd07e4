# Request heads and WebSocket frames come from any local process: both parsers are fuzzed.
# They are pure functions of bytes (GLib and the JSON library only), built here from source.
foreach(target http_head ws_frame)
  if(target STREQUAL http_head)
    set(sources ${CMAKE_SOURCE_DIR}/fuzz/automation/HttpHeadFuzz.cpp ${CMAKE_SOURCE_DIR}/src/automation/HttpHead.cpp)
  else()
    set(sources ${CMAKE_SOURCE_DIR}/fuzz/automation/WsFrameFuzz.cpp ${CMAKE_SOURCE_DIR}/src/automation/WebSocket.cpp)
  endif()
  add_executable(fuzz-automation-${target} ${sources})
  target_include_directories(fuzz-automation-${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(fuzz-automation-${target} PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer)
  target_link_options(fuzz-automation-${target} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz-automation-${target} PRIVATE PkgConfig::GLIB nlohmann_json::nlohmann_json)
endforeach()

# Page input reaching the core: the menu model and the app scheme's request paths; and the one
# reader every outside JSON text goes through.
add_executable(fuzz-core-json ${CMAKE_SOURCE_DIR}/fuzz/core/JsonFuzz.cpp ${CMAKE_SOURCE_DIR}/src/platform/Json.cpp)
add_executable(fuzz-core-menu_model ${CMAKE_SOURCE_DIR}/fuzz/core/MenuModelFuzz.cpp ${CMAKE_SOURCE_DIR}/src/menus/HostMenuModel.cpp
               ${CMAKE_SOURCE_DIR}/src/platform/Json.cpp)
add_executable(fuzz-core-app_files ${CMAKE_SOURCE_DIR}/fuzz/core/AppFilesFuzz.cpp ${CMAKE_SOURCE_DIR}/src/hosting/AppFiles.cpp
               ${CMAKE_SOURCE_DIR}/src/hosting/FileBytes.cpp ${CMAKE_SOURCE_DIR}/src/platform/Files.cpp)
foreach(target fuzz-core-json fuzz-core-menu_model fuzz-core-app_files)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${target} PRIVATE PkgConfig::GLIB nlohmann_json::nlohmann_json)
endforeach()

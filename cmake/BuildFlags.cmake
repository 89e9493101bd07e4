# The distribution's compiler and linker flags, as its own packages are built with them: stack
# protector, fortified libc calls, position-independent programs and a read-only relocation
# table bound at start (`-z relro -z now`). Development builds take the same hardening, so the
# tests run what is shipped; only a released build also takes the reproducible-path flags, which
# would leave a developer's debugger without its sources.
find_program(QUORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# A released build also takes the distribution's optimisation level, -O2, rather than -O3, at
# which GCC 12 warns of overlapping copies inside std::string that cannot happen (-Wrestrict).
if(QUORVANE_RELEASE)
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
endif()
if(NOT QUORVANE_DPKG_BUILDFLAGS)
  return()
endif()
set(quorvane_maint_options "hardening=+all")
if(NOT QUORVANE_RELEASE)
  string(APPEND quorvane_maint_options " reproducible=-fixfilepath,-fixdebugpath")
endif()
foreach(kind CPPFLAGS CXXFLAGS CFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=${quorvane_maint_options}
                          ${QUORVANE_DPKG_BUILDFLAGS} --get ${kind}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The build type keeps its own optimisation and debug levels.
  list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g)$")
  set(quorvane_${kind} ${flags})
endforeach()
# Fortified calls need the optimiser; an unoptimised build would only warn about it.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${quorvane_CPPFLAGS}>" "$<$<COMPILE_LANGUAGE:CXX>:${quorvane_CXXFLAGS}>"
                    "$<$<COMPILE_LANGUAGE:C>:${quorvane_CFLAGS}>")
add_link_options(${quorvane_LDFLAGS})

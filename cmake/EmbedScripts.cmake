# Scripts as scripts: JavaScript that the C++ code injects into a page lives in a .js file beside
# that code and is compiled into the program as a string constant.
#
# How to use it: put the script in a .js file anywhere under src/, for example
# src/hosting/PageScript.js, and include its generated header from the C++ file beside it:
#     #include "scripts/hosting/PageScript.js.h"
#     ... quorvane::scripts::hosting::PageScript ...   // a constexpr std::string_view
# The header path is the file's path under src/ with ".h" appended, and the constant sits in a
# namespace per folder (quorvane::scripts::<folder>::<subfolder>), named after the file without
# ".js" (characters that cannot be in a C++ name become "_"). Nothing else is needed: every .js
# file under src/ is embedded into the target named in the one quorvane_embed_scripts() call, is
# regenerated when it changes, and is checked by the unit test "scripts-syntax" (node --check), so
# each file must parse as a script on its own; a script the C++ code wraps or calls keeps the form
# of one expression, e.g. "(function (a, b) { ... })".
#
# The same file runs in script mode (cmake -P) to write one header or to check the scripts.

if(CMAKE_SCRIPT_MODE_FILE)
  if(MODE STREQUAL "header")
    file(READ "${INPUT}" bytes HEX)
    string(LENGTH "${bytes}" hexLength)
    math(EXPR size "${hexLength} / 2")
    # Bytes as character escapes: no delimiter inside the script can end the literal early.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${bytes}")
    string(REPLACE "/" "::" namespaceName "${FOLDER}")
    set(text "// Made by the build from src/${RELATIVE}; edit that file instead.\n#pragma once\n#include <string_view>\n\n")
    string(APPEND text "namespace quorvane::scripts")
    if(NOT namespaceName STREQUAL "")
      string(APPEND text "::${namespaceName}")
    endif()
    string(APPEND text " {\ninline constexpr std::string_view ${SYMBOL}{\n    \"${escaped}\",\n    ${size}};\n}\n")
    file(WRITE "${OUTPUT}.tmp" "${text}")
    file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
    file(REMOVE "${OUTPUT}.tmp")
  elseif(MODE STREQUAL "check")
    file(GLOB_RECURSE scripts "${ROOT}/*.js")
    set(failed 0)
    foreach(script ${scripts})
      execute_process(COMMAND "${NODE}" --check "${script}" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message("does not parse: ${script}")
        math(EXPR failed "${failed} + 1")
      endif()
    endforeach()
    list(LENGTH scripts count)
    if(count EQUAL 0 OR NOT failed EQUAL 0)
      message(FATAL_ERROR "${failed} of ${count} scripts under ${ROOT} do not parse")
    endif()
    message("${count} scripts parse")
  endif()
  return()
endif()

set(QUORVANE_EMBED_SCRIPTS_FILE ${CMAKE_CURRENT_LIST_FILE})

# quorvane_embed_scripts(<target> <root>): embeds every .js file under <root> into <target>.
function(quorvane_embed_scripts target root)
  file(GLOB_RECURSE scripts CONFIGURE_DEPENDS "${root}/*.js")
  set(outRoot ${CMAKE_BINARY_DIR}/generated)
  set(headers "")
  foreach(script ${scripts})
    file(RELATIVE_PATH relative "${root}" "${script}")
    get_filename_component(folder "${relative}" DIRECTORY)
    get_filename_component(stem "${relative}" NAME_WE)
    string(MAKE_C_IDENTIFIER "${stem}" symbol)
    set(header ${outRoot}/scripts/${relative}.h)
    add_custom_command(OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DMODE=header -DINPUT=${script} -DOUTPUT=${header}
              -DRELATIVE=${relative} -DFOLDER=${folder} -DSYMBOL=${symbol}
              -P ${QUORVANE_EMBED_SCRIPTS_FILE}
      DEPENDS ${script} ${QUORVANE_EMBED_SCRIPTS_FILE}
      COMMENT "Embedding ${relative}" VERBATIM)
    list(APPEND headers ${header})
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PUBLIC ${outRoot})

endfunction()

# quorvane_check_scripts(<root>): the unit test that every .js file under <root> parses.
function(quorvane_check_scripts root)
  find_program(QUORVANE_NODE node REQUIRED)
  add_test(NAME scripts-syntax
    COMMAND ${CMAKE_COMMAND} -DMODE=check -DROOT=${root} -DNODE=${QUORVANE_NODE}
            -P ${QUORVANE_EMBED_SCRIPTS_FILE})
  set_tests_properties(scripts-syntax PROPERTIES LABELS unit)
endfunction()

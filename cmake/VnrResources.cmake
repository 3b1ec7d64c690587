# Resource scripts: compiled by windres into the binary .res format and embedded
# in the program as a byte array, together with the names of its resource.h.
#
#   vnr_add_resources(TARGET RCFILE RESOURCE_H)
#       compiles RCFILE, embeds the .res and the #define table of RESOURCE_H in
#       TARGET (an executable) and registers both at static initialisation.
#   vnr_embed_res(TARGET RCFILE SYMBOL)
#       compiles RCFILE and gives TARGET a byte array
#       `extern const std::span<const std::uint8_t> SYMBOL;` without registering it.
#
# When run as a script (cmake -P) this file compiles a script or writes the
# generated source instead.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Every file a script names, through #include "..." and the "file.ext" of ICON,
# BITMAP and CURSOR statements, followed into the headers it includes.
function(_vnr_rc_dependencies RCFILE ROOT OUT_VAR)
  get_filename_component(rc_dir "${RCFILE}" DIRECTORY)
  set(pending "${RCFILE}")
  set(found "")
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST found)
      continue()
    endif()
    list(APPEND found "${file}")
    get_filename_component(file_dir "${file}" DIRECTORY)
    file(STRINGS "${file}" lines REGEX "\"[^\"]+\"")
    foreach(line IN LISTS lines)
      set(named "")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\"")
        set(named "${CMAKE_MATCH_1}")
        set(follow TRUE)
      elseif(line MATCHES "^[ \t]*[A-Za-z0-9_]+[ \t]+(ICON|BITMAP|CURSOR)[ \t]+(DISCARDABLE[ \t]+)?\"([^\"]+)\"")
        set(named "${CMAKE_MATCH_3}")
        set(follow FALSE)
      endif()
      if(named STREQUAL "")
        continue()
      endif()
      set(resolved "")
      foreach(base "${file_dir}" "${rc_dir}" "${ROOT}")
        if(EXISTS "${base}/${named}")
          get_filename_component(resolved "${base}/${named}" ABSOLUTE)
          break()
        endif()
      endforeach()
      if(resolved STREQUAL "")
        message(FATAL_ERROR "${file}: cannot find \"${named}\"")
      endif()
      if(follow)
        list(APPEND pending "${resolved}")
      else()
        list(APPEND found "${resolved}")
      endif()
    endforeach()
  endwhile()
  set(${OUT_VAR} "${found}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND MODE STREQUAL "compile")
  # Arguments: RC, RES, DEPFILE, ROOT, WINDRES, CPP.
  get_filename_component(rc_dir "${RC}" DIRECTORY)
  execute_process(
    COMMAND "${WINDRES}" "--preprocessor=${CPP}" -I "${rc_dir}" -I "${ROOT}" -O res "${RC}" -o "${RES}"
    WORKING_DIRECTORY "${rc_dir}"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${RES}")
    message(FATAL_ERROR "windres failed on ${RC}")
  endif()
  _vnr_rc_dependencies("${RC}" "${ROOT}" deps)
  set(rule "${RES}:")
  foreach(dep IN LISTS deps)
    string(REPLACE " " "\\ " dep "${dep}")
    string(APPEND rule " \\\n  ${dep}")
  endforeach()
  file(WRITE "${DEPFILE}" "${rule}\n")
  return()
endif()

if(CMAKE_SCRIPT_MODE_FILE)
  # Arguments: RES (input .res), OUT (.cpp to write), MODE (register|array),
  # SYMBOL (for array), HEADER (resource.h, for register).
  file(READ "${RES}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR byte_count "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line keeps the file readable and the compiler quick.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line_pattern)
  string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${bytes}")

  set(text "// Generated from ${RES} by cmake/VnrResources.cmake; do not edit.\n")
  string(APPEND text "#include <cstdint>\n#include <span>\n\n#include \"platform/window/Resources.h\"\n\n")
  if(MODE STREQUAL "register")
    file(STRINGS "${HEADER}" lines REGEX "^[ \t]*#[ \t]*define[ \t]")
    set(names "")
    set(name_count 0)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+\\(?[ \t]*(-?)[ \t]*(0[xX][0-9a-fA-F]+|[0-9]+)[ \t]*\\)?[ \t]*(//.*)?$")
        set(name "${CMAKE_MATCH_1}")
        set(sign "${CMAKE_MATCH_2}")
        math(EXPR value "${sign}${CMAKE_MATCH_3}" OUTPUT_FORMAT DECIMAL)
        string(APPEND names "    {\"${name}\", ${value}},\n")
        math(EXPR name_count "${name_count} + 1")
      endif()
    endforeach()
    string(APPEND text "namespace {\n\nconst std::uint8_t kRes[${byte_count}] = {\n    ${bytes}\n};\n\n")
    if(name_count GREATER 0)
      string(APPEND text "const vnr::res::ResourceName kNames[] = {\n${names}};\n")
      set(names_span "std::span<const vnr::res::ResourceName>(kNames)")
    else()
      set(names_span "std::span<const vnr::res::ResourceName>()")
    endif()
    string(APPEND text "\n// Registered before main runs; this file is part of the executable itself.\n")
    string(APPEND text "struct Registrar {\n    Registrar() { vnr::res::Register({std::span<const std::uint8_t>(kRes), ${names_span}}); }\n};\n")
    string(APPEND text "const Registrar kRegistrar;\n\n}  // namespace\n")
  else()
    string(APPEND text "namespace {\nconst std::uint8_t kBytes[${byte_count}] = {\n    ${bytes}\n};\n}  // namespace\n\n")
    string(APPEND text "extern const std::span<const std::uint8_t> ${SYMBOL};\n")
    string(APPEND text "const std::span<const std::uint8_t> ${SYMBOL}(kBytes);\n")
  endif()
  file(WRITE "${OUT}" "${text}")
  return()
endif()

set(VNR_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
find_program(VNR_WINDRES i686-w64-mingw32-windres)
find_program(VNR_CPP cpp)

# The loader, for the window layer and the tests.
set(_vnr_window_dir ${CMAKE_CURRENT_LIST_DIR}/../platform/window)
add_library(vnr_resources STATIC
  ${_vnr_window_dir}/Resources.cpp ${_vnr_window_dir}/ResourceReader.cpp
  ${_vnr_window_dir}/ResourceDialog.cpp ${_vnr_window_dir}/ResourceImage.cpp)
target_link_libraries(vnr_resources PUBLIC vnr_base)
target_include_directories(vnr_resources PUBLIC ${PROJECT_SOURCE_DIR})

function(_vnr_compile_rc RCFILE OUT_RES)
  if(NOT VNR_WINDRES OR NOT VNR_CPP)
    message(FATAL_ERROR "windres (binutils-mingw-w64-i686) and cpp are needed; run scripts/setup-deps.sh")
  endif()
  get_filename_component(rc "${RCFILE}" ABSOLUTE)
  get_filename_component(rc_dir "${rc}" DIRECTORY)
  get_filename_component(rc_name "${rc}" NAME_WE)
  file(RELATIVE_PATH rel_dir "${PROJECT_SOURCE_DIR}" "${rc_dir}")
  string(MAKE_C_IDENTIFIER "${rel_dir}_${rc_name}" stem)
  # One command per directory that uses the script: outputs of a custom command
  # are only known to targets of the directory that defines it. The files the
  # script names are found when it is compiled and listed in a depfile, so that
  # editing the script or an image rebuilds without configuring again.
  set(res "${CMAKE_CURRENT_BINARY_DIR}/${stem}.res")
  get_property(defined DIRECTORY PROPERTY _VNR_RC_${stem} SET)
  if(NOT defined)
    set_property(DIRECTORY PROPERTY _VNR_RC_${stem} TRUE)
    add_custom_command(
      OUTPUT "${res}"
      COMMAND ${CMAKE_COMMAND} -DMODE=compile -DRC=${rc} -DRES=${res} -DDEPFILE=${res}.d
              -DROOT=${PROJECT_SOURCE_DIR} -DWINDRES=${VNR_WINDRES} -DCPP=${VNR_CPP} -P ${VNR_RESOURCES_SCRIPT}
      DEPENDS "${rc}" ${VNR_RESOURCES_SCRIPT}
      DEPFILE "${res}.d"
      COMMENT "Compiling resources ${rel_dir}/${rc_name}.rc"
      VERBATIM)
  endif()
  set(${OUT_RES} "${res}" PARENT_SCOPE)
endfunction()

function(vnr_add_resources TARGET RCFILE RESOURCE_H)
  _vnr_compile_rc("${RCFILE}" res)
  get_filename_component(header "${RESOURCE_H}" ABSOLUTE)
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_resources.cpp")
  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND ${CMAKE_COMMAND} -DRES=${res} -DOUT=${cpp} -DMODE=register -DHEADER=${header} -P ${VNR_RESOURCES_SCRIPT}
    DEPENDS "${res}" "${header}" ${VNR_RESOURCES_SCRIPT}
    COMMENT "Embedding resources in ${TARGET}"
    VERBATIM)
  target_sources(${TARGET} PRIVATE "${cpp}")
  target_link_libraries(${TARGET} PRIVATE vnr_resources)
endfunction()

function(vnr_embed_res TARGET RCFILE SYMBOL)
  _vnr_compile_rc("${RCFILE}" res)
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_${SYMBOL}.cpp")
  add_custom_command(
    OUTPUT "${cpp}"
    COMMAND ${CMAKE_COMMAND} -DRES=${res} -DOUT=${cpp} -DMODE=array -DSYMBOL=${SYMBOL} -P ${VNR_RESOURCES_SCRIPT}
    DEPENDS "${res}" ${VNR_RESOURCES_SCRIPT}
    COMMENT "Embedding ${RCFILE} in ${TARGET} as ${SYMBOL}"
    VERBATIM)
  target_sources(${TARGET} PRIVATE "${cpp}")
endfunction()

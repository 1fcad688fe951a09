# tandrel_check_binary_interface(TARGET FORMAT elf|pe|macho EXPORTS name...
#                                [IMPORTS dll...] [STUBS list ARCHITECTURES arch...])
# Adds TARGET_interface_check, built with everything, which fails when the
# deliverable's exports, imports or code drift from what it must be
# (cmake/CheckBinaryInterface.cmake). The stamp is written only on success,
# so a failed check runs again on the next build.
function(tandrel_check_binary_interface target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FORMAT;STUBS" "EXPORTS;IMPORTS;ARCHITECTURES")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-interface.checked)
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckBinaryInterface.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND}
      -DFORMAT=${arg_FORMAT}
      -DLIBRARY=$<TARGET_FILE:${target}>
      -DOBJDUMP=${CMAKE_OBJDUMP}
      -DNM=${CMAKE_NM}
      "-DEXPORTS=${arg_EXPORTS}"
      "-DIMPORTS=${arg_IMPORTS}"
      -DSTUBS=${arg_STUBS}
      "-DARCHITECTURES=${arg_ARCHITECTURES}"
      -DSTAMP=${stamp}
      -P ${script}
    DEPENDS ${target} ${script} ${arg_STUBS}
    COMMENT "Checking the exports and imports of ${target}"
    VERBATIM)
  add_custom_target(${target}_interface_check ALL DEPENDS ${stamp})
endfunction()

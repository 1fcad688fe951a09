# tandrel_check_binary_interface(TARGET FORMAT elf|pe|macho EXPORTS name...
#                                [IMPORTS dll...]
#                                [STUBS list ARCHITECTURES arch... INFO_PLIST path])
# Adds TARGET_interface_check, built with everything, which fails when the
# deliverable's exports, imports or code drift from what it must be
# (cmake/CheckBinaryInterface.cmake). A macOS bundle's executable names its
# bundle's INFO_PLIST, whose identifier the arm64 slice must be signed with.
# The stamp is written only on success, so a failed check runs again on the
# next build.
function(tandrel_check_binary_interface target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FORMAT;STUBS;INFO_PLIST" "EXPORTS;IMPORTS;ARCHITECTURES")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-interface.checked)
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckBinaryInterface.cmake)
  set(signatureChecker "")
  if(arg_FORMAT STREQUAL "macho")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(signatureChecker ${PROJECT_SOURCE_DIR}/cmake/darwin/code-signature.py)
  endif()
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
      -DINFO_PLIST=${arg_INFO_PLIST}
      -DPYTHON=${Python3_EXECUTABLE}
      -DSIGNATURE_CHECKER=${signatureChecker}
      -DSTAMP=${stamp}
      -P ${script}
    DEPENDS ${target} ${script} ${arg_STUBS} ${arg_INFO_PLIST} ${signatureChecker}
    COMMENT "Checking the exports and imports of ${target}"
    VERBATIM)
  add_custom_target(${target}_interface_check ALL DEPENDS ${stamp})
endfunction()

# tandrel_interface_drift_test(TARGET NAME test PE_EXPORTS name... ELF_EXPORTS name...)
# Adds the test that the interface check catches a drift: run against
# exports that TARGET does not have, it must fail.
function(tandrel_interface_drift_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME" "PE_EXPORTS;ELF_EXPORTS")
  if(WIN32)
    list(JOIN arg_PE_EXPORTS "$<SEMICOLON>" exports)
    set(driftCheck -DFORMAT=pe "-DEXPORTS=${exports}" -DIMPORTS=KERNEL32.dll)
  else()
    list(JOIN arg_ELF_EXPORTS "$<SEMICOLON>" exports)
    set(driftCheck -DFORMAT=elf "-DEXPORTS=${exports}" -DIMPORTS=)
  endif()
  add_test(NAME ${arg_NAME}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:${target}>
            ${driftCheck} -DSTAMP=${CMAKE_CURRENT_BINARY_DIR}/drift.checked
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckBinaryInterface.cmake)
  set_tests_properties(${arg_NAME} PROPERTIES WILL_FAIL TRUE)
endfunction()

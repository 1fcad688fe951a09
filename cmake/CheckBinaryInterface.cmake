# Checks the binary interface of a built deliverable and writes STAMP on
# success:
#   elf    (Linux)   the defined dynamic symbols are exactly EXPORTS;
#   pe     (Windows) the exported names are exactly EXPORTS, every imported
#                    DLL is one of IMPORTS, and no instruction is an aligned
#                    vector move to or from memory, which faults on the
#                    16-byte-aligned stack where the AVX2 and AVX-512
#                    routines spill;
#   macho  (macOS)   the slices are exactly ARCHITECTURES, and in each the
#                    exported names are exactly EXPORTS, every loaded library
#                    and every undefined name is declared in the stub list
#                    STUBS, a minimum-OS load command is present, and the
#                    arm64 slice is signed as the bundle of INFO_PLIST.
#   cmake -DFORMAT=elf|pe|macho -DLIBRARY= -DOBJDUMP= -DEXPORTS= [-DIMPORTS=]
#         [-DNM= -DSTUBS= -DARCHITECTURES= -DINFO_PLIST= -DPYTHON= -DSIGNATURE_CHECKER=]
#         -DSTAMP= -P CheckBinaryInterface.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE ${STAMP})

function(run variable)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed: ${command}")
  endif()
  string(REPLACE "\n" ";" output "${output}")
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()

function(require_exactly what actual expected)
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${LIBRARY}${what} exports [${actual}], expected exactly [${expected}]")
  endif()
endfunction()

function(require_among what names allowed)
  foreach(name IN LISTS names)
    if(NOT name IN_LIST allowed)
      message(FATAL_ERROR "${LIBRARY}${what} ${name}; allowed are only [${allowed}]")
    endif()
  endforeach()
endfunction()

function(check_elf)
  run(lines ${OBJDUMP} -T ${LIBRARY})
  set(exports "")
  foreach(line IN LISTS lines)
    # "<address> <flags> <section> <size> <version> <name>"; *UND* is an import.
    if(line MATCHES "^[0-9a-f]+ .* ([^ ]+)[ \t]+[0-9a-f]+[ \t]+[^ ]+[ \t]+([^ ]+)$"
       AND NOT CMAKE_MATCH_1 STREQUAL "*UND*")
      list(APPEND exports ${CMAKE_MATCH_2})
    endif()
  endforeach()
  require_exactly("" "${exports}" "${EXPORTS}")
  set(summary "exports: ${exports}\n" PARENT_SCOPE)
endfunction()

function(check_pe)
  run(lines ${OBJDUMP} -p ${LIBRARY})
  set(exports "")
  set(imports "")
  set(inExportTable FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      list(APPEND imports ${CMAKE_MATCH_1})
    elseif(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(inExportTable TRUE)
    elseif(inExportTable AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports ${CMAKE_MATCH_1})
    else()
      set(inExportTable FALSE)
    endif()
  endforeach()
  require_exactly("" "${exports}" "${EXPORTS}")
  if(imports STREQUAL "")
    message(FATAL_ERROR "no import table found in ${LIBRARY}")
  endif()
  require_among(" imports" "${imports}" "${IMPORTS}")

  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                  OUTPUT_VARIABLE code RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -d failed on ${LIBRARY}")
  endif()
  # Only a move to or from memory needs the alignment (a masked move between
  # registers is AVX-512's blend), and a constant the code reads relative to
  # the instruction pointer lies in a section aligned for it.
  string(REGEX MATCHALL "[^\n]*[ \t]v?mov(ap[sd]|dqa|dqa32|dqa64)[ \t][^\n(]*\\([^\n]*" moves
               "${code}")
  foreach(move IN LISTS moves)
    if(NOT move MATCHES "\\(%rip\\)")
      message(FATAL_ERROR "${LIBRARY} holds an aligned vector move: ${move}")
    endif()
  endforeach()
  set(summary "exports: ${exports}\nimports: ${imports}\n" PARENT_SCOPE)
endfunction()

# Apple silicon loads only signed code: the arm64 slice must be ad hoc
# signed as its bundle, the CFBundleIdentifier of INFO_PLIST, with every page
# hash valid and the Info.plist bound (SIGNATURE_CHECKER, run by PYTHON).
function(check_code_signature)
  file(READ ${INFO_PLIST} infoPlist)
  if(NOT infoPlist MATCHES "<key>CFBundleIdentifier</key>[ \t\r\n]*<string>([^<]+)</string>")
    message(FATAL_ERROR "${INFO_PLIST} names no CFBundleIdentifier")
  endif()
  execute_process(COMMAND ${PYTHON} ${SIGNATURE_CHECKER} check ${LIBRARY} arm64 ${CMAKE_MATCH_1} ${INFO_PLIST}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${LIBRARY} (arm64) is not signed as its bundle ${CMAKE_MATCH_1}")
  endif()
endfunction()

function(check_macho)
  # The stub list: "[install name]" opens a library's section, the names
  # below it are what that library provides; # starts a comment.
  file(STRINGS ${STUBS} stubLines)
  set(libraries "")
  set(declared "")
  foreach(line IN LISTS stubLines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^\\[(.+)\\]$")
      list(APPEND libraries ${CMAKE_MATCH_1})
    elseif(NOT line STREQUAL "")
      list(APPEND declared ${line})
    endif()
  endforeach()

  # A universal file lists its slices; a thin one is its own slice.
  run(lines ${OBJDUMP} --macho --universal-headers ${LIBRARY})
  set(slices "")
  set(slice "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^architecture (.+)$")
      set(slice ${CMAKE_MATCH_1})
      list(APPEND slices ${slice})
    endif()
  endforeach()
  if(slices STREQUAL "")
    run(lines ${OBJDUMP} --macho --private-header ${LIBRARY})
    foreach(line IN LISTS lines)
      if(line MATCHES "^ *MH_MAGIC_64 +([A-Z0-9_]+) ")
        if(CMAKE_MATCH_1 STREQUAL "X86_64")
          list(APPEND slices x86_64)
        else()
          list(APPEND slices arm64)
        endif()
      endif()
    endforeach()
  endif()
  set(expectedSlices ${ARCHITECTURES})
  list(SORT slices)
  list(SORT expectedSlices)
  if(NOT slices STREQUAL expectedSlices)
    message(FATAL_ERROR "${LIBRARY} holds slices [${slices}], expected [${expectedSlices}]")
  endif()

  set(summary "")
  foreach(arch IN LISTS ARCHITECTURES)
    run(lines ${OBJDUMP} --macho --arch=${arch} --private-headers ${LIBRARY})
    set(minimumOs FALSE)
    set(loaded "")
    set(inDylibCommand FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES "cmd LC_(BUILD_VERSION|VERSION_MIN_MACOSX)$")
        set(minimumOs TRUE)
      elseif(line MATCHES "cmd LC_LOAD(_WEAK)?_DYLIB$")
        set(inDylibCommand TRUE)
      elseif(inDylibCommand AND line MATCHES "^ +name ([^ ]+) ")
        list(APPEND loaded ${CMAKE_MATCH_1})
        set(inDylibCommand FALSE)
      endif()
    endforeach()
    if(NOT minimumOs)
      message(FATAL_ERROR "${LIBRARY} (${arch}) has no minimum-OS load command")
    endif()
    if(arch STREQUAL "arm64")
      check_code_signature()
    endif()
    require_among(" (${arch}) loads" "${loaded}" "${libraries}")

    run(lines ${NM} --arch=${arch} -g --defined-only ${LIBRARY})
    set(exports "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-f]+ [A-Za-z] (.+)$")
        list(APPEND exports ${CMAKE_MATCH_1})
      endif()
    endforeach()
    require_exactly(" (${arch})" "${exports}" "${EXPORTS}")

    run(lines ${NM} --arch=${arch} -u ${LIBRARY})
    set(undefined "")
    foreach(line IN LISTS lines)
      # The name ends each line; a line ending in ':' names the slice.
      if(NOT line MATCHES ":$" AND line MATCHES "([^ ]+)$")
        list(APPEND undefined ${CMAKE_MATCH_1})
      endif()
    endforeach()
    foreach(name IN LISTS undefined)
      if(NOT name IN_LIST declared)
        message(FATAL_ERROR "${LIBRARY} (${arch}): ${name} is undefined and no stub declares it")
      endif()
    endforeach()
    string(APPEND summary "${arch} exports: ${exports}\n${arch} loads: ${loaded}\n")
  endforeach()
  set(summary "${summary}" PARENT_SCOPE)
endfunction()

if(FORMAT STREQUAL "elf")
  check_elf()
elseif(FORMAT STREQUAL "pe")
  check_pe()
elseif(FORMAT STREQUAL "macho")
  check_macho()
else()
  message(FATAL_ERROR "FORMAT must be elf, pe or macho, not '${FORMAT}'")
endif()
file(WRITE ${STAMP} "${summary}")

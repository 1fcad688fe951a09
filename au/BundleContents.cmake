# Everything in the bundle beside the executable: Info.plist, PkgInfo and the
# Component Manager registration Contents/Resources/Tandrel.rsrc, all with the
# identity of TandrelVersion.h and the project's version. Sets
# TANDREL_AU_RESOURCE, the resource file.
# On a Mac, Rez compiles Tandrel.r; elsewhere write-registration-resource.py
# writes the same resources.

# The identity: TANDREL_AU_TYPE, _SUBTYPE, _MANUFACTURER (the four
# characters), _NAME and _DESCRIPTION from TandrelVersion.h, and _VERSION
# (decimal, 0xMMMMmmpp) from the project's version, as kAudioUnitVersion.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/TandrelVersion.h identity REGEX "^#define ")
foreach(macro IN ITEMS Tandrel_COMP_TYPE Tandrel_COMP_SUBTYPE Tandrel_COMP_MANF
                       Tandrel_NAME Tandrel_DESCRIPTION)
  if(NOT identity MATCHES "#define ${macro} ([^;]+)")
    message(FATAL_ERROR "TandrelVersion.h defines no ${macro}")
  endif()
  set(${macro} ${CMAKE_MATCH_1})
endforeach()
math(EXPR version
     "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}")
# Also what the registration test defines for Tandrel.r, as Rez's -d does.
set(TANDREL_AU_VERSION ${version} CACHE INTERNAL "The Audio Unit's version, 0xMMMMmmpp")
foreach(field TYPE:Tandrel_COMP_TYPE SUBTYPE:Tandrel_COMP_SUBTYPE MANUFACTURER:Tandrel_COMP_MANF)
  string(REPLACE ":" ";" field ${field})
  list(GET field 0 name)
  list(GET field 1 macro)
  if(NOT ${macro} MATCHES "^'(....)'$")
    message(FATAL_ERROR "${macro} is not a four-character code: ${${macro}}")
  endif()
  set(TANDREL_AU_${name} ${CMAKE_MATCH_1})
endforeach()
foreach(name NAME DESCRIPTION)
  if(NOT Tandrel_${name} MATCHES "^\"([^\"]+)\"$")
    message(FATAL_ERROR "Tandrel_${name} is not a string: ${Tandrel_${name}}")
  endif()
  set(TANDREL_AU_${name} ${CMAKE_MATCH_1})
endforeach()

configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.plist.in ${TANDREL_AU_BUNDLE}/Contents/Info.plist @ONLY)
file(WRITE ${TANDREL_AU_BUNDLE}/Contents/PkgInfo "BNDL????")

set(TANDREL_AU_RESOURCE ${TANDREL_AU_BUNDLE}/Contents/Resources/Tandrel.rsrc)
if(APPLE AND NOT CMAKE_CROSSCOMPILING)
  # Rez of Xcode's command-line tools: the resources in the file's data fork,
  # the component templates from the SDK's CoreServices.
  find_program(REZ Rez REQUIRED)
  set(sdk ${CMAKE_OSX_SYSROOT})
  if(NOT sdk)
    execute_process(COMMAND xcrun --show-sdk-path OUTPUT_VARIABLE sdk OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  add_custom_command(OUTPUT ${TANDREL_AU_RESOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TANDREL_AU_BUNDLE}/Contents/Resources
    COMMAND ${REZ} -useDF -script Roman -isysroot ${sdk} -d kTandrelVersion=${TANDREL_AU_VERSION}
            -I ${CMAKE_CURRENT_LIST_DIR} -o ${TANDREL_AU_RESOURCE} ${CMAKE_CURRENT_LIST_DIR}/Tandrel.r
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Tandrel.r ${CMAKE_CURRENT_LIST_DIR}/TandrelVersion.h
    COMMENT "Compiling the registration resource of Tandrel with Rez")
else()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(writer ${CMAKE_CURRENT_LIST_DIR}/write-registration-resource.py)
  add_custom_command(OUTPUT ${TANDREL_AU_RESOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TANDREL_AU_BUNDLE}/Contents/Resources
    COMMAND Python3::Interpreter ${writer} ${TANDREL_AU_RESOURCE}
            ${TANDREL_AU_TYPE} ${TANDREL_AU_SUBTYPE} ${TANDREL_AU_MANUFACTURER} ${TANDREL_AU_VERSION}
            ${TANDREL_AU_NAME} ${TANDREL_AU_DESCRIPTION} TandrelEntry
    VERBATIM
    DEPENDS ${writer} ${CMAKE_CURRENT_LIST_DIR}/TandrelVersion.h
    COMMENT "Writing the registration resource of Tandrel")
endif()

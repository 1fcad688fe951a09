# tandrel_sign_macos_bundle(TARGET INFO_PLIST path)
# After each link of TARGET, a bundle's executable, signs its slices ad hoc
# with the bundle's identifier, the CFBundleIdentifier of INFO_PLIST, and
# binds that Info.plist (code-signature.py). The linker signs the arm64
# slice by itself, but as the temporary file it linked.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
function(tandrel_sign_macos_bundle target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INFO_PLIST" "")
  if(NOT arg_INFO_PLIST)
    message(FATAL_ERROR "tandrel_sign_macos_bundle(${target}) needs the bundle's INFO_PLIST")
  endif()
  set(signer ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/code-signature.py)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND Python3::Interpreter ${signer} sign $<TARGET_FILE:${target}> ${arg_INFO_PLIST}
    COMMENT "Signing ${target} as its bundle"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${signer} ${arg_INFO_PLIST})
endfunction()

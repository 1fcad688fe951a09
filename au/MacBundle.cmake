# The bundle for macOS: universal, against the system's frameworks. A cross
# build from Linux compiles against the stand-in headers, which declare the
# same binary interface, and links against the stubs of macos-cross.cmake;
# a build on a Mac uses Xcode's SDK and Rez.
add_library(tandrel_au_sdk OBJECT
  sdk/ComponentBase.cpp
  sdk/AUScopeElement.cpp
  sdk/AUBase.cpp
  sdk/AUEffectBase.cpp)
target_include_directories(tandrel_au_sdk PUBLIC sdk)
target_compile_options(tandrel_au_sdk PUBLIC -Wno-multichar)
if(CMAKE_CROSSCOMPILING)
  target_include_directories(tandrel_au_sdk SYSTEM PUBLIC system/include)
endif()

set(TANDREL_AU_BUNDLE ${CMAKE_CURRENT_BINARY_DIR}/Tandrel.component)
add_library(Tandrel MODULE Tandrel.cpp $<TARGET_OBJECTS:tandrel_au_sdk>)
target_include_directories(Tandrel PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(Tandrel PRIVATE tandrel_au_sdk tandrel_core
  "-framework CoreFoundation" "-framework CoreServices")
# Only the two entries are exported.
target_link_options(Tandrel PRIVATE -Wl,-exported_symbol,_TandrelEntry -Wl,-exported_symbol,_TandrelFactory)
set_target_properties(Tandrel PROPERTIES
  PREFIX "" SUFFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${TANDREL_AU_BUNDLE}/Contents/MacOS)

include(BundleContents.cmake)
tandrel_sign_macos_bundle(Tandrel INFO_PLIST ${TANDREL_AU_BUNDLE}/Contents/Info.plist)
# Every slice: the two entries, only system libraries and names that the
# stub list declares, and a minimum-OS load command; arm64 signed as the
# bundle.
tandrel_check_binary_interface(Tandrel FORMAT macho EXPORTS _TandrelEntry _TandrelFactory
  STUBS ${PROJECT_SOURCE_DIR}/cmake/darwin/stub-symbols.txt
  ARCHITECTURES ${CMAKE_OSX_ARCHITECTURES}
  INFO_PLIST ${TANDREL_AU_BUNDLE}/Contents/Info.plist)
add_custom_target(tandrel_au_bundle ALL DEPENDS Tandrel ${TANDREL_AU_RESOURCE})
add_dependencies(tandrel_au_bundle Tandrel_interface_check)

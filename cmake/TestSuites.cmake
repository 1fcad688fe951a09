# tandrel_gtest_suite(target [LABELS label...])
# Registers a Google Test program: natively each of its tests on its own;
# in the cross builds, which run it under wine or qemu, the whole program
# as one test, for one start of the emulator.
function(tandrel_gtest_suite target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  elseif(arg_LABELS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${arg_LABELS}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

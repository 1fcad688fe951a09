# Fails unless the unit's executable exports exactly one symbol, TandrelEntry.
# Run with -DNM=<nm> -DLIBRARY=<file>.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
endif()
string(REGEX REPLACE "[0-9a-fA-F]* [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
if(NOT names STREQUAL "TandrelEntry")
  message(FATAL_ERROR "${LIBRARY} must export only TandrelEntry, it exports:\n${symbols}")
endif()

# Fails unless the unit's executable exports exactly its two entries: the
# Component Manager's TandrelEntry and the plug-in factory TandrelFactory.
# Run with -DNM=<nm> -DLIBRARY=<file>.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
endif()
string(REGEX REPLACE "[0-9a-fA-F]* [A-Za-z] " "" names "${symbols}")
string(STRIP "${names}" names)
string(REGEX REPLACE "[ \t\r\n]+" ";" names "${names}")
list(SORT names)
if(NOT names STREQUAL "TandrelEntry;TandrelFactory")
  message(FATAL_ERROR "${LIBRARY} must export only TandrelEntry and TandrelFactory, it exports:\n${symbols}")
endif()

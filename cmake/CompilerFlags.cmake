# Flags for every target. Output must be exactly what the written IEEE double
# operations give: no contraction into fused multiply-adds, no fast-math, and
# on 32-bit x86 double arithmetic in SSE2 rather than x87.
add_compile_options(
  -ffp-contract=off
  -fno-fast-math
  -Wall -Wextra -Werror
)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$" OR
   (CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86"))
  add_compile_options(-msse2 -mfpmath=sse)
endif()

if(TANDREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

if(TANDREL_THREAD_SANITIZE)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Every target of a fuzz build carries libFuzzer's coverage counters, so the
# fuzzer is steered by the plug-ins' and the renderer's code, not only its own.
if(TANDREL_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

/* The C library's basic types with the sizes and layouts they have on
   macOS (64-bit, x86_64 and arm64), shared by the other headers here. */
#ifndef TANDREL_DARWIN_TYPES_H
#define TANDREL_DARWIN_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define __TANDREL_BEGIN_DECLS extern "C" {
#define __TANDREL_END_DECLS }
#define __TANDREL_NOEXCEPT noexcept
#else
#define __TANDREL_BEGIN_DECLS
#define __TANDREL_END_DECLS
#define __TANDREL_NOEXCEPT
#endif

typedef long ssize_t;
typedef long long off_t;
typedef long time_t;
typedef unsigned long clock_t;
typedef int wint_t;
typedef uint32_t __uint32_t;
typedef int32_t __int32_t;
typedef int32_t __darwin_ct_rune_t;

/* 128 bytes, aligned as a 64-bit integer. */
typedef union {
    char __mbstate8[128];
    long long _mbstateL;
} mbstate_t;

typedef struct _xlocale* locale_t;
typedef struct __sFILE FILE;

#endif

/* General utilities of the C library, as macOS declares them. */
#ifndef TANDREL_DARWIN_STDLIB_H
#define TANDREL_DARWIN_STDLIB_H

#include "_darwin_types.h"

/* Declares the general C library calls and defines their constants and result structs, with no
   function bodies, so the values and layouts here have to agree with the library that is linked. */
#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 0x7fffffff
extern int __mb_cur_max;
/* Reads a variable at run time, since the longest multibyte character depends on the locale; it
   cannot size a static array. */
#define MB_CUR_MAX ((size_t)__mb_cur_max)

__TANDREL_BEGIN_DECLS

typedef struct {
    /* Returned by value, so field order is part of the binary interface: div(-7, 2) gives quot -3,
       rem -1. */
    int quot, rem;
} div_t;
typedef struct {
    long quot, rem;
} ldiv_t;
typedef struct {
    long long quot, rem;
} lldiv_t;

double atof(const char*);
int atoi(const char*);
long atol(const char*);
long long atoll(const char*);
double strtod(const char*, char**);
float strtof(const char*, char**);
long double strtold(const char*, char**);
long strtol(const char*, char**, int);
long long strtoll(const char*, char**, int);
unsigned long strtoul(const char*, char**, int);
unsigned long long strtoull(const char*, char**, int);
int rand(void);
void srand(unsigned);
void* calloc(size_t, size_t);
void free(void*);
void* malloc(size_t);
/* On failure returns null and leaves the old block allocated, so keep the old pointer until the
   result is checked. */
void* realloc(void*, size_t);
/* Reports failure through its return value, not errno. */
int posix_memalign(void**, size_t, size_t);
void abort(void) __attribute__((__noreturn__));
int atexit(void (*)(void));
void exit(int) __attribute__((__noreturn__));
void _Exit(int) __attribute__((__noreturn__));
char* getenv(const char*);
int system(const char*);
void* bsearch(const void*, const void*, size_t, size_t, int (*)(const void*, const void*));
void qsort(void*, size_t, size_t, int (*)(const void*, const void*));
int abs(int) __attribute__((__const__));
long labs(long) __attribute__((__const__));
long long llabs(long long);
div_t div(int, int) __attribute__((__const__));
ldiv_t ldiv(long, long) __attribute__((__const__));
lldiv_t lldiv(long long, long long);
int mblen(const char*, size_t);
int mbtowc(wchar_t*, const char*, size_t);
int wctomb(char*, wchar_t);
size_t mbstowcs(wchar_t*, const char*, size_t);
size_t wcstombs(char*, const wchar_t*, size_t);

__TANDREL_END_DECLS

#endif

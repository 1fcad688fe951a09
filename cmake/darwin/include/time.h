/* Time types and functions of the C library, in macOS's layout. */
#ifndef TANDREL_DARWIN_TIME_H
#define TANDREL_DARWIN_TIME_H

#include "_darwin_types.h"

/* Declares the clock and calendar calls with the structs they fill; clock() divided by this
   constant gives seconds, so 2500000 ticks are 2.5 s. */
#define CLOCKS_PER_SEC ((clock_t)1000000)

__TANDREL_BEGIN_DECLS

struct timespec {
    time_t tv_sec;
    long tv_nsec;
};

/* Field order must match the library's, which writes through this layout; tm_mon counts from 0 and
   tm_year from 1900. */
struct tm {
    int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
    long tm_gmtoff;
    char* tm_zone;
};

clock_t clock(void);
double difftime(time_t, time_t);
time_t mktime(struct tm*);
time_t time(time_t*);
char* asctime(const struct tm*);
char* ctime(const time_t*);
struct tm* gmtime(const time_t*);
struct tm* localtime(const time_t*);
size_t strftime(char*, size_t, const char*, const struct tm*);
int nanosleep(const struct timespec*, struct timespec*);

__TANDREL_END_DECLS

#endif

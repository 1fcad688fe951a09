/* String and memory functions of the C library. */
#ifndef TANDREL_DARWIN_STRING_H
#define TANDREL_DARWIN_STRING_H

#include "_darwin_types.h"

/* Declares the byte-string and memory calls in their C form: strchr and its kin take const char*
   and return plain char*, so constness is lost through them. */
__TANDREL_BEGIN_DECLS

void* memchr(const void*, int, size_t);
int memcmp(const void*, const void*, size_t);
void* memcpy(void*, const void*, size_t);
/* Unlike memcpy, allows source and destination to overlap. */
void* memmove(void*, const void*, size_t);
void* memset(void*, int, size_t);
char* strcat(char*, const char*);
char* strchr(const char*, int);
int strcmp(const char*, const char*);
int strcoll(const char*, const char*);
char* strcpy(char*, const char*);
size_t strcspn(const char*, const char*);
char* strerror(int);
size_t strlen(const char*);
char* strncat(char*, const char*, size_t);
int strncmp(const char*, const char*, size_t);
/* Writes no terminator when the source fills the count: copying "abcd" with 4 leaves four bytes
   and no zero. */
char* strncpy(char*, const char*, size_t);
char* strpbrk(const char*, const char*);
char* strrchr(const char*, int);
size_t strspn(const char*, const char*);
char* strstr(const char*, const char*);
char* strtok(char*, const char*);
size_t strxfrm(char*, const char*, size_t);
int strerror_r(int, char*, size_t);

__TANDREL_END_DECLS

#endif

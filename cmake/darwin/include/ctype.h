/* Character classes, as library functions. */
#ifndef TANDREL_DARWIN_CTYPE_H
#define TANDREL_DARWIN_CTYPE_H

#include "_darwin_types.h"

/* Declares the character tests and case conversions; arguments must be EOF or representable as
   unsigned char, so plain negative chars need a cast. */
__TANDREL_BEGIN_DECLS
int isalnum(int);
int isalpha(int);
int isblank(int);
int iscntrl(int);
int isdigit(int);
int isgraph(int);
int islower(int);
int isprint(int);
int ispunct(int);
int isspace(int);
int isupper(int);
int isxdigit(int);
int tolower(int);
int toupper(int);
__TANDREL_END_DECLS

#endif

/* Yielding the processor. */
#ifndef TANDREL_DARWIN_SCHED_H
#define TANDREL_DARWIN_SCHED_H

#include "_darwin_types.h"

/* Declares the call by which a thread offers its processor to others. */
__TANDREL_BEGIN_DECLS
int sched_yield(void);
__TANDREL_END_DECLS

#endif

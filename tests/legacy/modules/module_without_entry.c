/* A shared library that looks like a module of the older interface but lacks its entry, for the
 * loader tests. */
#include <stdint.h>

intptr_t moduleCallCount(void) {
    return 0;
}

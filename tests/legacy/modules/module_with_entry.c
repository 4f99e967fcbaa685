/* A module of the older interface for the loader tests. Its entry counts its own calls and
 * returns the new count; the count can also be read without calling the entry. */
#include <stdint.h>

static intptr_t calls;

void* iModuleExec(void) {
    ++calls;
    return (void*)calls;
}

intptr_t moduleCallCount(void) {
    return calls;
}

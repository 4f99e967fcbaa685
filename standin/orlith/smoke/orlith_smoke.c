/* A small program that opens a recognition library by path with dlopen, as a first check of a build
 * of it: callbacks, connect, scan, both result lists and the JSON text of the MRZ result. It prints
 * every callback and the text, and fails when the library does not answer as expected.
 * Usage: orlith_smoke <library file>   (the library reads its own settings, e.g. a fixture file) */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

typedef struct {
    int32_t type;
    uint32_t light, length;
    void* buffer;
    uint32_t xmlLength;
    char* xml;
    int32_t list, page;
} __attribute__((packed, aligned(4))) Container;

static void onResult(Container* c, uint32_t* a, uint32_t* b) {
    (void)a;
    (void)b;
    if (c)
        printf("result %d light %u page %d\n", c->type, c->light, c->page);
    else
        printf("result null\n");
}
static void onNotify(intptr_t code, intptr_t value) {
    printf("notification %ld %ld\n", (long)code, (long)value);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <library file>\n", argv[0]);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    void (*setCallbacks)(void (*)(Container*, uint32_t*, uint32_t*), void (*)(intptr_t, intptr_t)) =
        dlsym(lib, "_SetCallbackFunc");
    int64_t (*initialize)(void*, void*) = dlsym(lib, "_Initialize");
    int64_t (*execute)(int64_t, void*, void*) = dlsym(lib, "_ExecuteCommand");
    intptr_t (*check)(int64_t, int64_t, int64_t, void*) = dlsym(lib, "_CheckResult");
    int64_t (*release)(void) = dlsym(lib, "_Free");
    if (!setCallbacks || !initialize || !execute || !check || !release) {
        fprintf(stderr, "missing entry point\n");
        return 1;
    }
    setCallbacks(onResult, onNotify);
    initialize(NULL, NULL);
    int64_t devices = 0;
    void* features = NULL;
    void* images = NULL;
    void* results = NULL;
    int failed = execute(1, NULL, &devices) != 0 || devices < 1;
    failed |= execute(5, (void*)0, NULL) != 0;
    failed |= execute(2, (void*)0, &features) != 0 || features == NULL;
    failed |= execute(25, NULL, NULL) != 0;
    failed |= execute(0x2000000F, NULL, &images) != 0 || images == NULL;
    failed |= execute(0x20000010, NULL, &results) != 0 || results == NULL;
    Container* json = (Container*)check(3, 0, 0x80000, NULL);
    if (json && json->xml)
        printf("json %.*s\n", (int)json->xmlLength, json->xml);
    else
        failed = 1;
    release();
    dlclose(lib);
    printf("%s\n", failed ? "FAILED" : "ok");
    return failed;
}

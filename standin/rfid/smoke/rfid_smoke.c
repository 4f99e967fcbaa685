/* A small program that opens an RFID library by path with dlopen, as a first check of a build of
 * it: device count, start, device names, selection, one reading with a sample scenario, the
 * session status as XML and the session export. It prints every notification and the answers, and
 * fails when the library does not answer as expected.
 * Usage: rfid_smoke <library file>   (the library reads its own settings, e.g. a fixture file) */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Packing to 4 bytes sets the layout shared with the library: with 8-byte pointers, buffer sits at
   offset 12, not 16, and the whole struct takes 40 bytes. Reordering a field or dropping the
   attribute would make every later read land in the wrong place. */
typedef struct {
    int32_t type;
    uint32_t light, length;
    void* buffer;
    uint32_t xmlLength;
    char* xml;
    int32_t list, page;
} __attribute__((packed, aligned(4))) Container;

typedef struct {
    int32_t fieldType;
    char fieldName[256];
    int32_t length;
    unsigned char* buffer;
} __attribute__((packed, aligned(4))) BinaryData;

/* With 8-byte pointers, fields starts at offset 4, directly after count, where natural alignment
   would put it at 8. */
typedef struct {
    int32_t count;
    BinaryData* fields;
} __attribute__((packed, aligned(4))) BinaryInfo;

typedef struct {
    unsigned char* data;
    uint32_t length;
} __attribute__((packed, aligned(4))) SessionBuffer;

static void onNotify(int32_t code, intptr_t value) {
    printf("notification 0x%x %ld\n", (unsigned)code, (long)value);
}

/* Returns 1 so that main can report and exit in one statement; wrong usage exits with 2 instead. */
static int fail(const char* what) {
    fprintf(stderr, "failed: %s\n", what);
    return 1;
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
    uint32_t (*version)(void) = (uint32_t(*)(void))dlsym(lib, "_RFID_LibraryVersion");
    void (*setCallback)(void (*)(int32_t, intptr_t)) =
        (void (*)(void (*)(int32_t, intptr_t)))dlsym(lib, "_RFID_SetCallbackFunc");
    uint32_t (*initialize)(uint32_t) = (uint32_t(*)(uint32_t))dlsym(lib, "_RFID_Initialize");
    uint32_t (*freeLibrary)(void) = (uint32_t(*)(void))dlsym(lib, "_RFID_Free");
    uint32_t (*execute)(int32_t, void*, void*) =
        (uint32_t(*)(int32_t, void*, void*))dlsym(lib, "_RFID_ExecuteCommand");
    intptr_t (*checkResult)(uint32_t, uint32_t, void*) =
        (intptr_t(*)(uint32_t, uint32_t, void*))dlsym(lib, "_RFID_CheckResult");
    /* _RFID_CheckResultFromList is only looked up to prove that it is exported; nothing here calls
       it. */
    if (!version || !setCallback || !initialize || !freeLibrary || !execute || !checkResult ||
        !dlsym(lib, "_RFID_CheckResultFromList"))
        return fail("entry points");
    /* The major number is in the high 16 bits and the minor in the low 16, so 0x00030002 prints as
       3.2. */
    uint32_t v = version();
    printf("version %u.%u\n", v >> 16, v & 0xFFFF);

    uint64_t count = 0;
    if (execute(1, 0, &count) != 1 || (uint32_t)count == 0)
        return fail("device count");
    uint32_t started = initialize(0);
    if (started != 1 && started != 2)
        return fail("initialize");
    /* Registered only after initialize has succeeded, so onNotify prints nothing from the start
       itself. */
    setCallback(onNotify);
    long chosen = -1;
    for (uint32_t i = 0; i < (uint32_t)count; ++i) {
        const char* name = 0;
        /* The index travels by value inside the pointer argument, not as an address; the answer
           comes back through name. */
        if (execute(22, (void*)(intptr_t)i, &name) == 1 && name) {
            printf("device %u %s\n", i, name);
            /* The first matching device wins, but the loop runs on so that every name is printed. */
            if (chosen < 0 && strstr(name, "Quorvex") && strstr(name, "RFID"))
                chosen = (long)i;
        }
    }
    if (chosen < 0 || execute(3, (void*)(intptr_t)chosen, 0) != 1)
        return fail("select");

    const char* scenario =
        "{\"RFIDTEST_OPTIONS\":{\"Password\":\"\",\"DefaultCAN\":\"\",\"PACEPasswordType\":2,"
        "\"ePassport\":{\"DG1\":true,\"DG2\":true},\"Password\":\"408917\"}}";
    uint64_t slot = 0;
    uint32_t read = execute(0x3000, (void*)scenario, &slot);
    printf("reading %u\n", read);
    if (read != 1)
        return fail("reading");

    /* The result is either a pointer or a status code, so zero and negative values are ruled out
       before it is dereferenced. */
    const Container* xml = (const Container*)checkResult(104, 5, 0);
    if ((intptr_t)xml <= 0 || !xml->xml)
        return fail("session status");
    printf("xml %.*s\n", (int)xml->xmlLength, xml->xml);

    const Container* binary = (const Container*)checkResult(104, 0, 0);
    if ((intptr_t)binary <= 0 || !binary->buffer)
        return fail("binary data");
    const BinaryInfo* info = (const BinaryInfo*)binary->buffer;
    void* session = 0;
    /* There is no break, so the last field of type 701 with a buffer supplies the session. */
    for (int32_t i = 0; i < info->count; ++i)
        if (info->fields[i].fieldType == 701 && info->fields[i].buffer)
            session = info->fields[i].buffer;
    SessionBuffer buffer = {0, 0};
    /* The first call passes a null data pointer to learn the length; the second, with the same
       session, fills the buffer allocated to that size. */
    if (!session || execute(0x1031, &buffer, session) != 1 || buffer.length == 0)
        return fail("session length");
    buffer.data = (unsigned char*)malloc(buffer.length);
    execute(0x1031, &buffer, session);
    printf("session %u %.*s\n", buffer.length, (int)buffer.length, (const char*)buffer.data);
    free(buffer.data);

    freeLibrary();
    dlclose(lib);
    printf("ok\n");
    return 0;
}

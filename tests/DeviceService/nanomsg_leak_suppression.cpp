// nanomsg 1.1 keeps the memory of an ipc endpoint whose bind failed (an endpoint another service
// holds). That block is the library's, not ours: programs that bind a taken endpoint on purpose
// tell the leak checker to pass over it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:nn_bipc_create\n";
}

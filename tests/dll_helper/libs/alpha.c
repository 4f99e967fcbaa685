/* A tiny library for the loader tests: its answer tells which build of it was opened. */
int alpha_value(void) { return ALPHA_VALUE; }
int alpha_extra(void) { return 2; }

/* A library with one export, loaded by name beside the test program. */
__attribute__((visibility("default"))) int PlatformProbeValue(void) { return 42; }

// A library under the loader's file name that lacks the "GetInterface" export.
extern "C" __attribute__((visibility("default"))) int GetInterfaceMissing() { return 0; }

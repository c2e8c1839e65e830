// A "Brevan.dll" without the interface export.
extern "C" __attribute__((visibility("default"))) int SomethingElse() { return 1; }

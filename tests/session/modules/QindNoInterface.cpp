// A library named "Qind.dll" without the "GetInterface" export.
extern "C" __attribute__((visibility("default"))) int QindSomethingElse() { return 1; }

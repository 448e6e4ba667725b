// A library that the runtime loader tests never let the dynamic linker find.
extern "C" int ruveloAbsentDependencyValue() { return 7; }

// A module that needs a library the dynamic linker cannot find, as the runtime module needs
// libtorch on a system where libtorch is not installed.
extern "C" int ruveloAbsentDependencyValue();
extern "C" int ruveloModuleNeedingAbsentValue() { return ruveloAbsentDependencyValue(); }

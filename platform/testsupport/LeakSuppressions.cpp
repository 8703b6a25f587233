// The font configuration library keeps a cache for the life of the process; the leak checker of
// sanitized builds is told to ignore it.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

// Compiled into every test program: the font configuration library keeps a cache for the life of
// the process, which the leak checker of sanitized builds is told to ignore.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

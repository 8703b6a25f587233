// Compiled into every test program: the font configuration library keeps a cache for the life of
// the process, which the leak checker of sanitized builds is told to ignore.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}

// The leak checker's walk of dynamically loaded thread-local storage crashes on the blocks of a
// library that Qt's print support loads at run time (the printing system's client), so it is not
// tracked; the thread-local storage of the libraries linked at start-up is scanned as before.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

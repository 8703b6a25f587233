// Test helper run as a separate process, in one of two forms.
//
// registry_test_child <key under HKCU> <name> <text> [n]
//   writes the REG_SZ value into the store named by VELTRO_REGISTRY; given n, writes the values
//   <name>0 to <name>n-1 instead, each in its own call.
// registry_test_child --open <name> <rounds> <store>...
//   rounds times over, opens each store in turn and writes the REG_SZ value <name> below HKCU into
//   it; each change of store opens the store afresh. Before each open it reads one byte from its
//   standard input, and stops at its end; after it, it writes "." to its standard output when the
//   write succeeded, else "x". A parent thus lets several children open a store at one moment.
//
// Exits with 0 when every call succeeded.
#include "platform/registry/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int Usage = 100;

int usage() {
    std::fprintf(stderr, "usage: registry_test_child <key> <name> <text> [count]\n"
                         "       registry_test_child --open <name> <rounds> <store>...\n");
    return Usage;
}

int write(int argc, char** argv) {
    reg::Key key;
    LONG result = key.create(HKEY_CURRENT_USER, argv[1]);
    if (result == ERROR_SUCCESS && argc == 4)
        result = reg::setString(key.get(), argv[2], argv[3]);
    const int count = argc == 5 ? std::atoi(argv[4]) : 0;
    for (int i = 0; result == ERROR_SUCCESS && i < count; ++i)
        result = reg::setString(key.get(), argv[2] + std::to_string(i), argv[3]);
    if (result != ERROR_SUCCESS)
        std::fprintf(stderr, "registry_test_child: error %d\n", static_cast<int>(result));
    return result == ERROR_SUCCESS ? 0 : 1;
}

int openStores(int argc, char** argv) {
    const std::string name = argv[2];
    const int rounds = std::atoi(argv[3]);
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int s = 4; s < argc; ++s) {
            if (std::getchar() == EOF)
                return 1;
            reg::setStorePath(argv[s]);
            const LONG result = reg::setString(HKEY_CURRENT_USER, name, "v");
            if (result != ERROR_SUCCESS) {
                std::fprintf(stderr, "registry_test_child: %s: error %d\n", argv[s],
                             static_cast<int>(result));
                ++failures;
            }
            std::putchar(result == ERROR_SUCCESS ? '.' : 'x');
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--open")
        return argc >= 5 && std::atoi(argv[3]) > 0 ? openStores(argc, argv) : usage();
    if (argc != 4 && argc != 5)
        return usage();
    return write(argc, argv);
}

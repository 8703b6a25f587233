// Test helper run as a separate process: registry_test_child <key under HKCU> <name> <text> [n]
// writes the REG_SZ value into the store named by VELTRO_REGISTRY; given n, writes the values
// <name>0 to <name>n-1 instead, each in its own call. Exits with 0 when every write succeeded.
#include "platform/registry/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: registry_test_child <key> <name> <text> [count]\n");
        return 100;
    }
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

// Feeds arbitrary bytes to the registry parameter file reader (TRegScanner::LoadFromXml). A file
// that loads is saved (SaveToXml) and the saved file must load back into the same trees: the same
// roots and paths, and in every key the same name, values (name, type, text or number) and
// subkeys in the same order. Nothing is written to the registry. A refused file (an Exception) is
// no finding; a crash, a sanitizer report, a hang or a tree that changes on the way is.
#include "VtSetup/RegScanner.h"
#include "common/Exception.h"
#include "fuzz/FuzzFolder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

bool sameValue(const vtsetup::TValue& a, const vtsetup::TValue& b) {
    return a.name == b.name && a.type == b.type && a.data == b.data && a.dword == b.dword &&
           a.hexText == b.hexText;
}

bool sameKeyAlone(const vtsetup::TRegKey& a, const vtsetup::TRegKey& b) {
    if (a.name != b.name || a.root != b.root || a.values.size() != b.values.size() ||
        a.subkeys.size() != b.subkeys.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        if (!sameValue(a.values[i], b.values[i]))
            return false;
    return true;
}

// The two trees key by key, without recursion (a file may nest deeply).
bool sameTree(const vtsetup::TRegKey& a, const vtsetup::TRegKey& b) {
    std::vector<std::pair<const vtsetup::TRegKey*, const vtsetup::TRegKey*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        if (!sameKeyAlone(*x, *y))
            return false;
        for (std::size_t i = 0; i < x->subkeys.size(); ++i)
            pending.emplace_back(x->subkeys[i].get(), y->subkeys[i].get());
    }
    return true;
}

bool sameTrees(const vtsetup::TRegScanner& a, const vtsetup::TRegScanner& b) {
    if (a.Trees().size() != b.Trees().size())
        return false;
    for (std::size_t i = 0; i < a.Trees().size(); ++i) {
        const vtsetup::TRegTreeNode& x = a.Trees()[i];
        const vtsetup::TRegTreeNode& y = b.Trees()[i];
        if (x.root != y.root || x.path != y.path || !sameTree(*x.key, *y.key))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader touches no registry, but a store of the fuzzer's own keeps any slip away from
    // the user's.
    setenv("VELTRO_REGISTRY", (fuzz::makeFolder() / "registry.db").c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = fuzz::writeFile("input.xml", data, size);
    vtsetup::TRegScanner loaded;
    try {
        loaded.LoadFromXml(input);
    } catch (const Exception&) {
        return 0; // refused, with the reader's message
    }
    const std::string saved = (fuzz::folder() / "saved.xml").string();
    loaded.SaveToXml(saved);
    vtsetup::TRegScanner reloaded;
    reloaded.LoadFromXml(saved); // a file the writer wrote must load
    if (!sameTrees(loaded, reloaded))
        std::abort();
    return 0;
}

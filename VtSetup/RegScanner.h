// TRegScanner copies whole registry subtrees into memory, writes them to the registry parameter
// file and reads them back from it, and writes trees read from a file back into the registry. The
// configuration tab makes one for each save or restore. Every failure throws Exception with the
// message the tab shows.
#pragma once

#include "platform/registry/Registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vtsetup {

struct TRegKey;

// One registry value: REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD, no other type.
struct TValue {
    std::string name; // empty for the key's default value
    DWORD type = REG_SZ;
    // The string types: the characters. REG_BINARY: the raw bytes when scanned, the file's hex
    // text when loaded (decoded when written to the registry). Empty for REG_DWORD.
    std::string data;
    DWORD dword = 0;
    TRegKey* key = nullptr; // the key that holds it (not owned)
    bool hexText = false;   // REG_BINARY data is the file's hex text (a loaded value)

    // Throws "TRegScanner::TValue, unrecognized registry type: 0x%x" for another type.
    TValue(std::string valueName, DWORD valueType, std::string content, DWORD number,
           TRegKey* holder);
};

struct TRegKey {
    HKEY root = nullptr;
    // The top key of a tree: its whole path under the root; any other key: its own name.
    std::string name;
    TRegKey* parent = nullptr;
    std::vector<std::unique_ptr<TRegKey>> subkeys;
    std::vector<TValue> values;
};

struct TRegTreeNode {
    TRegKey* key = nullptr; // owned by the scanner
    HKEY root = nullptr;    // none when a loaded file names no known root
    std::string path;
};

class TRegScanner {
public:
    TRegScanner() = default;
    ~TRegScanner() { Clear(); }
    TRegScanner(const TRegScanner&) = delete;
    TRegScanner& operator=(const TRegScanner&) = delete;

    // Reads root\path and everything below it into a new tree and appends it; a failure appends
    // nothing.
    void AddTree(HKEY root, const std::string& path);
    // Writes all trees, in list order, to a registry parameter file at the path; an existing file
    // is replaced only by a complete one.
    void SaveToXml(const std::string& path) const;
    // Reads a registry parameter file and appends one tree per hive; writes nothing to the
    // registry. A failure part-way leaves the trees of the hives read before it.
    void LoadFromXml(const std::string& path);
    // Creates every key of every tree under its root and writes every value; nothing is deleted.
    void WriteToRegistry() const;
    // WriteToRegistry, but a write that fails part-way puts every tree back as it was before
    // (a tree that did not exist is removed again) and then throws the failure.
    void WriteToRegistryRestoringOnFailure() const;
    void Clear();

    const std::vector<TRegTreeNode>& Trees() const { return m_trees; }

    // The text of a root key ("HKEY_LOCAL_MACHINE"), empty for one not in the table; and back.
    static std::string RootName(HKEY root);
    static HKEY RootOf(const std::string& name);

private:
    std::vector<TRegTreeNode> m_trees;
    std::vector<std::unique_ptr<TRegKey>> m_keys; // the top keys the nodes point to
};

// The hex text of bytes as the file writes them: two lowercase digits and a blank per byte.
std::string bytesToHex(const std::string& bytes);
// The bytes of a hex text, a group every three characters (hex_to_bytes).
std::string hexToBytes(const std::string& text);
// The name of a registry type number ("REG_SZ"), "UNRECOGNIZED_REG_TYPE" for another; and back,
// 0 for a name not in the table.
std::string mapRegType(DWORD type);
DWORD regTypeOf(const std::string& name);

} // namespace vtsetup

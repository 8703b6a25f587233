// The registry parameter file: the writer (SaveToXml) and the reader (LoadFromXml) of
// TRegScanner. UTF-8 without byte-order mark or declaration, no white space between elements;
// RegParams > hive > key > values > value, and key inside key. The reader is pugixml's; the
// writer writes the text itself, so that whatever a reader would change is guarded.
#include "VtSetup/RegScanner.h"
#include "common/Exception.h"
#include "platform/sheet/AtomicFile.h"
#include "platform/sheet/Markup.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string_view>

namespace vtsetup {

namespace {

// The fixed text of the document element's "xlmns" attribute (an ordinary attribute: no reader
// uses it).
constexpr const char* RegParamsNamespaceText = "www.norvane.com/VeltroSetup/RegParams";

std::string valueText(const TValue& value) {
    switch (value.type) {
    case REG_BINARY:
        return value.hexText ? value.data : bytesToHex(value.data);
    case REG_DWORD: {
        char text[16];
        std::snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(value.dword));
        return text;
    }
    default:
        return value.data;
    }
}

// Text as the file holds it: the markup characters as entities, and every character that a
// reader would change on the way as a character reference: line ends (a reader turns a carriage
// return into a line feed, and in an attribute any white space into a space), tabs and the other
// control characters, and the spaces of a text that is nothing but white space (a reader drops
// such a text).
std::string escaped(std::string_view text, bool attribute) {
    const bool onlySpace = !text.empty() && std::all_of(text.begin(), text.end(), [](const char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    });
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && !(c == '\n' && !attribute && !onlySpace))
            out += "&#" + std::to_string(byte) + ";";
        else if (c == ' ' && onlySpace)
            out += "&#32;";
        else if (c == '"' && !attribute)
            out += c;
        else
            out += sheet::markupEscaped({&c, 1});
    }
    return out;
}

std::string attributeOf(const char* name, std::string_view value) {
    return std::string(" ") + name + "=\"" + escaped(value, true) + "\"";
}

// A key's element, its values and its subkeys, appended to the file's text.
void writeKeyElement(std::string& out, const TRegKey& key) {
    out += "<key" + attributeOf("name", key.name) + ">";
    if (key.values.empty()) {
        out += "<values/>";
    } else {
        out += "<values>";
        for (const TValue& value : key.values) {
            out += "<value" + attributeOf("name", value.name) +
                   attributeOf("type", mapRegType(value.type));
            if (value.type == REG_DWORD)
                out += attributeOf("radix", "decimal");
            out += ">" + escaped(valueText(value), false) + "</value>";
        }
        out += "</values>";
    }
    for (const auto& subkey : key.subkeys)
        writeKeyElement(out, *subkey);
    out += "</key>";
}

// ---- reading

// The element's name without its prefix.
std::string baseName(const pugi::xml_node& node) {
    const std::string name = node.name();
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Whether no default namespace is in force on an element: the nearest declaration counts, from
// the element itself outwards (xmlns="" undeclares); the parent's answer is handed down, so that
// a child's test looks at the child alone.
bool noDefaultNamespace(const pugi::xml_node& node, bool parentHasNone) {
    if (const pugi::xml_attribute declared = node.attribute("xmlns"))
        return std::strlen(declared.value()) == 0;
    return parentHasNone;
}

// An element of the file as the reader walks it: the node and whether no default namespace is in
// force on it.
struct Element {
    pugi::xml_node node;
    bool noDefault = true;
};

// The child elements of that exact name in no namespace (no prefix, no default namespace), in
// document order ("./name").
std::vector<Element> selectChildren(const Element& parent, const char* name) {
    std::vector<Element> found;
    for (pugi::xml_node child : parent.node.children()) {
        if (child.type() != pugi::node_element || std::strcmp(child.name(), name) != 0)
            continue;
        const bool noDefault = noDefaultNamespace(child, parent.noDefault);
        if (noDefault)
            found.push_back({child, noDefault});
    }
    return found;
}

// A missing attribute reads as empty text.
std::string attributeText(const pugi::xml_node& node, const char* name) {
    return node.attribute(name).value();
}

// The content of a value element: its first child's text when that is a text node.
std::string contentOf(const pugi::xml_node& value) {
    const pugi::xml_node first = value.first_child();
    if (first && first.type() == pugi::node_pcdata)
        return first.value();
    return {};
}

[[noreturn]] void badDword(const std::string& name, const std::string& text) {
    throw Exception("TRegScanner: value '" + name + "' of type REG_DWORD holds '" + text +
                    "', which is no unsigned 32-bit number");
}

DWORD dwordOf(const std::string& name, const std::string& content, const std::string& radix) {
    if (content.empty())
        return 0;
    if (radix == "hexadecimal" || radix == "hex") {
        unsigned long long number = 0;
        int consumed = 0;
        // The "%x" conversion: leading white space and an optional 0x are skipped.
        if (std::sscanf(content.c_str(), "%llx%n", &number, &consumed) != 1 ||
            number > 0xFFFFFFFFull)
            badDword(name, content);
        return static_cast<DWORD>(number);
    }
    std::size_t first = 0, last = content.size();
    while (first < last && std::isspace(static_cast<unsigned char>(content[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(content[last - 1])))
        --last;
    if (first == last || last - first > 10)
        badDword(name, content);
    unsigned long long number = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(content[i])))
            badDword(name, content);
        number = number * 10 + unsigned(content[i] - '0');
    }
    if (number > 0xFFFFFFFFull)
        badDword(name, content);
    return static_cast<DWORD>(number);
}

// The registry itself nests keys at most 512 levels deep; a file nested deeper holds no
// registry tree, and the reader, the writer and the freeing of a tree, each one call per level,
// stay well inside the stack.
constexpr int MaxKeyDepth = 512;

// Reads a key element at depth (1 for a hive's key) into key.
void readKeyElement(const Element& element, TRegKey& key, int depth) {
    if (depth > MaxKeyDepth)
        throw Exception("TRegScanner: parsing invalid xml file");
    key.name = attributeText(element.node, "name");
    for (const Element& values : selectChildren(element, "values")) {
        for (const Element& entry : selectChildren(values, "value")) {
            const pugi::xml_node item = entry.node;
            const std::string name = attributeText(item, "name");
            const DWORD type = regTypeOf(attributeText(item, "type"));
            const std::string content = contentOf(item);
            DWORD number = 0;
            if (type == REG_DWORD)
                number = dwordOf(name, content, attributeText(item, "radix"));
            TValue value(name, type, type == REG_DWORD ? std::string() : content, number, &key);
            value.hexText = type == REG_BINARY;
            key.values.push_back(std::move(value));
        }
    }
    for (const Element& child : selectChildren(element, "key")) {
        auto subkey = std::make_unique<TRegKey>();
        subkey->parent = &key;
        subkey->root = key.root;
        TRegKey& added = *subkey;
        key.subkeys.push_back(std::move(subkey));
        readKeyElement(child, added, depth + 1);
    }
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw Exception("Cannot read file \"" + path + "\".");
    return text.str();
}

} // namespace

void TRegScanner::SaveToXml(const std::string& path) const {
    std::string text =
        std::string("<RegParams") + attributeOf("xlmns", RegParamsNamespaceText) + ">";
    for (const TRegTreeNode& tree : m_trees) {
        text += "<hive" + attributeOf("name", RootName(tree.root)) + ">";
        writeKeyElement(text, *tree.key);
        text += "</hive>";
    }
    text += "</RegParams>";
    sheet::WriteFileAtomically(path, [&](const std::string& temporary) {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), std::streamsize(text.size()));
        file.close();
        if (!file)
            throw Exception("Unable to write the registry parameter file " + path);
    });
}

void TRegScanner::LoadFromXml(const std::string& path) {
    const std::string text = readWholeFile(path);
    pugi::xml_document document;
    // Comments and processing instructions are kept as nodes, so that a value element whose
    // first child is one has no content; white-space-only text is dropped.
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi;
    if (!document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8))
        throw Exception("err parsing xml");
    const pugi::xml_node root = document.document_element();
    if (!root || root.type() != pugi::node_element || baseName(root) != "RegParams")
        throw Exception("TRegScanner: parsing invalid xml file");
    const Element top{root, noDefaultNamespace(root, true)};
    for (const Element& hive : selectChildren(top, "hive")) {
        auto key = std::make_unique<TRegKey>();
        key->root = RootOf(attributeText(hive.node, "name"));
        for (const Element& element : selectChildren(hive, "key"))
            readKeyElement(element, *key, 1);
        m_trees.push_back({key.get(), key->root, key->name});
        m_keys.push_back(std::move(key));
    }
}

} // namespace vtsetup

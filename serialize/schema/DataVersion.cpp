#include "serialize/schema/DataVersion.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Property.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <stdexcept>
#include <vector>

namespace MdbUtils {

namespace {

// The common conversion of text to a 32-bit integer; false for no number or out of range.
bool toInteger(const std::string& part, int32_t& out) {
    try {
        out = vb::CLng(com::Variant(part));
        return true;
    } catch (const vb::Error&) {
        return false;
    }
}

std::string versionText(int32_t major, int32_t minor, int32_t build) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

} // namespace

bool ReadDataVersionText(dao::Database& db, std::string& text) {
    try {
        text = vb::CStr(db.Properties()(dataVersionProperty)->Value());
        return true;
    } catch (const vb::Error&) {
        return false; // missing, or a value that is no text
    }
}

bool ReadDataVersion(dao::Database& db, int32_t& major, int32_t& minor, int32_t& build) {
    major = minor = build = 0;
    std::string text;
    if (!ReadDataVersionText(db, text))
        return false;
    const std::vector<std::string> parts = vb::Split(text, ".");
    int32_t* const outputs[] = {&major, &minor, &build};
    for (std::size_t i = 0; i < parts.size() && i < 3; ++i) {
        if (!toInteger(parts[i], *outputs[i]))
            return false;
    }
    return true;
}

bool ParseDataVersion(const std::string& text, int32_t& major, int32_t& minor, int32_t& build) {
    major = minor = build = 0;
    const std::vector<std::string> parts = vb::Split(text, ".");
    if (parts.size() != 3)
        return false;
    return toInteger(parts[0], major) && toInteger(parts[1], minor) && toInteger(parts[2], build);
}

int CompareVersion(int32_t major1, int32_t minor1, int32_t build1, int32_t major2, int32_t minor2,
                   int32_t build2) {
    if (major1 != major2)
        return major1 < major2 ? -1 : 1;
    if (minor1 != minor2)
        return minor1 < minor2 ? -1 : 1;
    if (build1 != build2)
        return build1 < build2 ? -1 : 1;
    return 0;
}

int CompareVersionText(const std::string& text1, const std::string& text2) {
    int32_t a[3];
    int32_t b[3];
    if (!ParseDataVersion(text1, a[0], a[1], a[2]) || !ParseDataVersion(text2, b[0], b[1], b[2]))
        return -99;
    return CompareVersion(a[0], a[1], a[2], b[0], b[1], b[2]);
}

bool IsCurrentDataVersion(dao::Database& db) {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t build = 0;
    if (!ReadDataVersion(db, major, minor, build))
        return false;
    return CompareVersion(major, minor, build, currentMajor, currentMinor, currentBuild) >= 0;
}

void WriteDataVersion(dao::Database& db, int32_t major, int32_t minor, int32_t build) {
    const com::Variant text(versionText(major, minor, build));
    try {
        auto properties = db.Properties();
        if (properties.Contains(dataVersionProperty))
            properties(dataVersionProperty)->SetValue(text);
        else
            properties.Append(db.CreateProperty(dataVersionProperty, dao::dbText, text));
    } catch (const vb::Error&) {
        // Ignored: a database that cannot be written keeps its version, and the next scan finds
        // it not current again.
    }
}

void EnsureDataVersion(dao::Database& db, int32_t major, int32_t minor, int32_t build) {
    int32_t storedMajor = 0;
    int32_t storedMinor = 0;
    int32_t storedBuild = 0;
    if (!ReadDataVersion(db, storedMajor, storedMinor, storedBuild) ||
        CompareVersion(storedMajor, storedMinor, storedBuild, major, minor, build) < 0)
        WriteDataVersion(db, major, minor, build);
}

void EnsureCurrentDataVersion(dao::Database& db) {
    EnsureDataVersion(db, currentMajor, currentMinor, currentBuild);
}

} // namespace MdbUtils

// The structure of a database as the engine describes it: fields with their settings, indexes,
// tables, relations and user-defined properties.
#pragma once

#include "platform/com/Variant.h"
#include "platform/dao/Constants.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dao::detail {

struct FieldInfo {
    std::string name;
    int16_t type = 0; // 0 until set
    int32_t size = 0;
    int32_t attributes = 0;
    bool required = false;
    bool allowZeroLength = false;
    com::Variant defaultValue; // Empty: none
    int16_t ordinal = 0;
    std::string foreignName; // fields of a relation

    bool autoNumber() const { return (attributes & dbAutoIncrField) != 0; }
};

struct IndexField {
    std::string name;
    bool descending = false;
};

struct IndexInfo {
    std::string name;
    std::vector<IndexField> fields;
    bool primary = false;
    bool unique = false;
};

struct TableInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    std::vector<IndexInfo> indexes;

    const FieldInfo* field(std::string_view fieldName) const;
    const FieldInfo* autoNumberField() const;
};

struct RelationInfo {
    std::string name;
    std::string table;        // the primary table ("one" side)
    std::string foreignTable; // the table whose rows point at it
    int32_t attributes = 0;
    std::vector<std::pair<std::string, std::string>> fields; // field, foreign field
};

struct PropertyInfo {
    std::string name;
    int16_t type = dbText;
    com::Variant value;
};

} // namespace dao::detail

// The engine's enumerations: field types, recordset types and options, field, relation and
// edit-mode values, with the numbers of the DAO type library.
#pragma once

#include <cstdint>

namespace dao {

// DataTypeEnum
inline constexpr int16_t dbBoolean = 1;
inline constexpr int16_t dbByte = 2;
inline constexpr int16_t dbInteger = 3;
inline constexpr int16_t dbLong = 4;
inline constexpr int16_t dbCurrency = 5;
inline constexpr int16_t dbSingle = 6;
inline constexpr int16_t dbDouble = 7;
inline constexpr int16_t dbDate = 8;
inline constexpr int16_t dbBinary = 9;
inline constexpr int16_t dbText = 10;
inline constexpr int16_t dbLongBinary = 11;
inline constexpr int16_t dbMemo = 12;

// RecordsetTypeEnum
inline constexpr int32_t dbOpenTable = 1;
inline constexpr int32_t dbOpenDynaset = 2;
inline constexpr int32_t dbOpenSnapshot = 4;

// RecordsetOptionEnum
inline constexpr int32_t dbDenyWrite = 1;
inline constexpr int32_t dbReadOnly = 4;
inline constexpr int32_t dbAppendOnly = 8;
inline constexpr int32_t dbFailOnError = 128;

// FieldAttributeEnum
inline constexpr int32_t dbFixedField = 1;
inline constexpr int32_t dbVariableField = 2;
inline constexpr int32_t dbAutoIncrField = 16;
inline constexpr int32_t dbUpdatableField = 32;

// IndexAttributes for index fields
inline constexpr int32_t dbDescending = 1;

// RelationAttributeEnum
inline constexpr int32_t dbRelationUnique = 1;
inline constexpr int32_t dbRelationDontEnforce = 2;
inline constexpr int32_t dbRelationUpdateCascade = 256;
inline constexpr int32_t dbRelationDeleteCascade = 4096;
inline constexpr int32_t dbRelationLeft = 16777216;
inline constexpr int32_t dbRelationRight = 33554432;

// EditModeEnum
inline constexpr int32_t dbEditNone = 0;
inline constexpr int32_t dbEditInProgress = 1;
inline constexpr int32_t dbEditAdd = 2;

} // namespace dao

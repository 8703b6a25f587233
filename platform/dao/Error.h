// Errors of the database engine: a vb::Error with the engine's error number and message text,
// raised as exceptions by every member of the object model. Callers test the numbers and the
// texts: 3021 "No current record.", 3265 "Item not found in this collection.", ...
#pragma once

#include "platform/vb/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dao {

inline constexpr int32_t errInvalidArgument = 3001;
inline constexpr int32_t errTooManyTransactions = 3003;
inline constexpr int32_t errTableExists = 3010;
inline constexpr int32_t errObjectExists = 3012;
inline constexpr int32_t errUpdateWithoutEdit = 3020;
inline constexpr int32_t errNoCurrentRecord = 3021;
inline constexpr int32_t errDuplicateKey = 3022;
inline constexpr int32_t errFileNotFound = 3024;
inline constexpr int32_t errDiskFull = 3026;
inline constexpr int32_t errReadOnly = 3027;
inline constexpr int32_t errNoWorkgroupFile = 3028;
inline constexpr int32_t errInvalidLogon = 3029;
inline constexpr int32_t errNotInTransaction = 3034;
inline constexpr int32_t errDiskError = 3043;
inline constexpr int32_t errInvalidPath = 3044;
inline constexpr int32_t errCorruptDatabase = 3049;
inline constexpr int32_t errCannotOpenFile = 3051;
inline constexpr int32_t errTooFewParameters = 3061;
inline constexpr int32_t errDuplicateDestination = 3063;
inline constexpr int32_t errCannotExecuteSelect = 3065;
inline constexpr int32_t errUnknownName = 3070;
inline constexpr int32_t errNotUpdatableQuery = 3073;
inline constexpr int32_t errSyntax = 3075;
inline constexpr int32_t errNoSuchTable = 3078;
inline constexpr int32_t errCannotDelete = 3086;
inline constexpr int32_t errInvalidStatement = 3129;
inline constexpr int32_t errParameterSyntax = 3139;
inline constexpr int32_t errCharactersAfterEnd = 3142;
inline constexpr int32_t errInvalidBookmark = 3159;
inline constexpr int32_t errFieldTooSmall = 3163;
inline constexpr int32_t errFieldNotUpdatable = 3164;
inline constexpr int32_t errRecordDeleted = 3167;
inline constexpr int32_t errFieldDefinedTwice = 3191;
inline constexpr int32_t errRelatedRecordsExist = 3200;
inline constexpr int32_t errRelatedRecordRequired = 3201;
inline constexpr int32_t errDatabaseExists = 3204;
inline constexpr int32_t errLocked = 3218;
inline constexpr int32_t errInvalidOperation = 3219;
inline constexpr int32_t errNotSupported = 3251;
inline constexpr int32_t errInvalidFieldType = 3259;
inline constexpr int32_t errNoFieldsDefined = 3264;
inline constexpr int32_t errItemNotFound = 3265;
inline constexpr int32_t errPropertyNotFound = 3270;
inline constexpr int32_t errFieldInIndex = 3280;
inline constexpr int32_t errPrimaryKeyExists = 3283;
inline constexpr int32_t errIndexExists = 3284;
inline constexpr int32_t errFieldInRelation = 3303;
inline constexpr int32_t errRequired = 3314;
inline constexpr int32_t errZeroLength = 3315;
inline constexpr int32_t errUnrecognizedFormat = 3343;
inline constexpr int32_t errNumericOverflow = 3349;
inline constexpr int32_t errRelationWithoutFields = 3366;
inline constexpr int32_t errAlreadyInCollection = 3367;
inline constexpr int32_t errIntegrityViolatedByData = 3379;
inline constexpr int32_t errNullProperty = 3385;
inline constexpr int32_t errInvalidIndexField = 3409;
inline constexpr int32_t errObjectInvalid = 3420;
inline constexpr int32_t errConversion = 3421;
inline constexpr int32_t errTypeMismatch = 3464;
inline constexpr int32_t errNoUniqueIndex = 3609;

class Error : public vb::Error {
public:
    // The engine's text for the number, with its placeholders filled from the arguments.
    explicit Error(int32_t number, std::string_view arg1 = {}, std::string_view arg2 = {});
};

// The engine's message for a number; each "|" is replaced by the next argument.
std::string errorText(int32_t number, std::string_view arg1 = {}, std::string_view arg2 = {});

} // namespace dao

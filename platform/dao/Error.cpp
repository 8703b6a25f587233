#include "platform/dao/Error.h"

#include <string>

namespace dao {

namespace {

const char* messageFor(int32_t number) {
    switch (number) {
    case errInvalidArgument:
        return "Invalid argument.";
    case errTooManyTransactions:
        return "Could not start transaction; too many transactions already nested.";
    case errTableExists:
        return "Table '|' already exists.";
    case errObjectExists:
        return "Object '|' already exists.";
    case errUpdateWithoutEdit:
        return "Update or CancelUpdate without AddNew or Edit.";
    case errNoCurrentRecord:
        return "No current record.";
    case errDuplicateKey:
        return "The changes you requested to the table were not successful because they would "
               "create duplicate values in the index, primary key, or relationship.  Change the "
               "data in the field or fields that contain duplicate data, remove the index, or "
               "redefine the index to permit duplicate entries and try again.";
    case errFileNotFound:
        return "Could not find file '|'.";
    case errDiskFull:
        return "Not enough space on disk.";
    case errReadOnly:
        return "Cannot update.  Database or object is read-only.";
    case errNoWorkgroupFile:
        return "Cannot start your application.  The workgroup information file is missing or "
               "opened exclusively by another user.";
    case errInvalidLogon:
        return "Not a valid account name or password.";
    case errNotInTransaction:
        return "You tried to commit or rollback a transaction without first beginning a "
               "transaction.";
    case errDiskError:
        return "Disk or network error.";
    case errInvalidPath:
        return "'|' is not a valid path.  Make sure that the path name is spelled correctly and "
               "that you are connected to the server on which the file resides.";
    case errCorruptDatabase:
        return "Cannot open database '|'.  It may not be a database that your application "
               "recognizes, or the file may be corrupt.";
    case errCannotOpenFile:
        return "The database engine cannot open the file '|'.  It is already opened exclusively "
               "by another user, or you need permission to view its data.";
    case errTooFewParameters:
        return "Too few parameters. Expected |.";
    case errDuplicateDestination:
        return "Duplicate output destination '|'.";
    case errCannotExecuteSelect:
        return "Cannot execute a select query.";
    case errUnknownName:
        return "The database engine does not recognize '|' as a valid field name or expression.";
    case errNotUpdatableQuery:
        return "Operation must use an updatable query.";
    case errSyntax:
        return "| in query expression '|'.";
    case errNoSuchTable:
        return "The database engine cannot find the input table or query '|'.  Make sure it "
               "exists and that its name is spelled correctly.";
    case errCannotDelete:
        return "Could not delete from specified tables.";
    case errInvalidStatement:
        return "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or "
               "'UPDATE'.";
    case errParameterSyntax:
        return "Syntax error in PARAMETER clause.";
    case errCharactersAfterEnd:
        return "Characters found after end of SQL statement.";
    case errInvalidBookmark:
        return "Not a valid bookmark.";
    case errFieldTooSmall:
        return "The field is too small to accept the amount of data you attempted to add.  Try "
               "inserting or pasting less data.";
    case errFieldNotUpdatable:
        return "Field cannot be updated.";
    case errRecordDeleted:
        return "Record is deleted.";
    case errFieldDefinedTwice:
        return "Cannot define field more than once.";
    case errRelatedRecordsExist:
        return "The record cannot be deleted or changed because table '|' includes related "
               "records.";
    case errRelatedRecordRequired:
        return "You cannot add or change a record because a related record is required in table "
               "'|'.";
    case errDatabaseExists:
        return "Database already exists.";
    case errLocked:
        return "Could not update; currently locked.";
    case errInvalidOperation:
        return "Invalid operation.";
    case errNotSupported:
        return "Operation is not supported for this type of object.";
    case errInvalidFieldType:
        return "Invalid field data type.";
    case errNoFieldsDefined:
        return "No field defined--cannot append TableDef or Index.";
    case errItemNotFound:
        return "Item not found in this collection.";
    case errPropertyNotFound:
        return "Property not found.";
    case errFieldInIndex:
        return "Cannot delete a field that is part of an index or is needed by the system.";
    case errPrimaryKeyExists:
        return "Primary key already exists.";
    case errIndexExists:
        return "Index already exists.";
    case errFieldInRelation:
        return "Cannot delete this field.  It is part of one or more relationships.";
    case errRequired:
        return "The field '|' cannot contain a Null value because the Required property for this "
               "field is set to True.  Enter a value in this field.";
    case errZeroLength:
        return "Field '|' cannot be a zero-length string.";
    case errUnrecognizedFormat:
        return "Unrecognized database format '|'.";
    case errNumericOverflow:
        return "Numeric field overflow.";
    case errRelationWithoutFields:
        return "Cannot append a relation with no fields defined.";
    case errAlreadyInCollection:
        return "Cannot append.  An object with that name already exists in the collection.";
    case errIntegrityViolatedByData:
        return "Cannot create a relationship to enforce referential integrity.  Existing data in "
               "table '|' violates referential integrity rules with related table '|'.";
    case errNullProperty:
        return "User-defined properties don't support a Null value.";
    case errInvalidIndexField:
        return "Invalid field definition '|' in definition of index or relationship.";
    case errObjectInvalid:
        return "Object invalid or no longer set.";
    case errConversion:
        return "Data type conversion error.";
    case errTypeMismatch:
        return "Data type mismatch in criteria expression.";
    case errNoUniqueIndex:
        return "No unique index found for the referenced field of the primary table.";
    default:
        return nullptr;
    }
}

} // namespace

std::string errorText(int32_t number, std::string_view arg1, std::string_view arg2) {
    const char* message = messageFor(number);
    if (!message)
        return vb::errorText(number);
    std::string out;
    int used = 0;
    for (const char* p = message; *p; ++p) {
        if (*p != '|') {
            out += *p;
            continue;
        }
        out += used++ == 0 ? arg1 : arg2;
    }
    return out;
}

Error::Error(int32_t number, std::string_view arg1, std::string_view arg2)
    : vb::Error(number, errorText(number, arg1, arg2), "DAO") {}

} // namespace dao

// Small helpers of the recipe code: field values as texts with Null read as the empty text, the
// kinds' queries and flags, and the plain message box.
#pragma once

#include "platform/com/Variant.h"

#include <string>

namespace dao {
class Recordset;
}

namespace capture::recipe::text {

// The value as text; Null and Empty as the empty text.
std::string of(const VARIANT& value);
// The field's value as text (Null as the empty text).
std::string field(dao::Recordset& rs, const std::string& name);
bool isTrue(const VARIANT& value);
bool flag(dao::Recordset& rs, const std::string& name);
// Whether the recordset has a row: its record count right after opening is above 0.
bool hasRow(dao::Recordset& rs);
// Yes and No with a question icon; true for Yes.
bool ask(const std::string& question);
bool same(const std::string& a, const std::string& b); // without regard to case

// The working copy's stored query and flag field of a kind ("Normal", "Quick", "Last Run",
// compared without case); a kind that is none of them raises.
const char* kindQuery(const std::string& ltype);
const char* kindFlag(const std::string& ltype);

} // namespace capture::recipe::text

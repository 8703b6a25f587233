#include "capture/recipe/RecipeText.h"

#include "capture/schema/CaptureQueries.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

namespace capture::recipe::text {

std::string of(const VARIANT& value) {
    return capture::schema::TextOf(value);
}

std::string field(dao::Recordset& rs, const std::string& name) {
    return of(rs.Fields()(name)->Value());
}

bool isTrue(const VARIANT& value) {
    return value.vt != VT_NULL && value.vt != VT_EMPTY && vb::CBool(value);
}

bool flag(dao::Recordset& rs, const std::string& name) {
    return isTrue(rs.Fields()(name)->Value());
}

bool hasRow(dao::Recordset& rs) {
    return capture::schema::HasRows(rs);
}

bool ask(const std::string& question) {
    return MessageBox(question, "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool same(const std::string& a, const std::string& b) {
    return com::equalsNoCase(a, b);
}

namespace {
struct Kind {
    const char* name;
    const char* query;
    const char* flag;
};
constexpr Kind kinds[] = {{"Normal", "qryGetLastExperiment", "IsRunning"},
                          {"Quick", "qryGetLastQuick", "isquick"},
                          {"Last Run", "qryGetLastRun", "islast"}};

const Kind& kindOf(const std::string& ltype) {
    for (const Kind& kind : kinds)
        if (same(kind.name, ltype))
            return kind;
    throw vb::Error(vb::errInvalidProcedureCall,
                    "'" + ltype + "' is no kind of working copy (Normal, Quick, Last Run)");
}
} // namespace

const char* kindQuery(const std::string& ltype) {
    return kindOf(ltype).query;
}

const char* kindFlag(const std::string& ltype) {
    return kindOf(ltype).flag;
}

} // namespace capture::recipe::text

// The engine's workspaces, databases, recordsets and query definitions as interface pointers, for
// automation members that take a database (`db`), a recordset (`rs`) or a query definition,
// early-bound or late-bound (IDispatch or IUnknown in a VARIANT, by value or by reference), or that
// give a workspace. A wrapper holds the engine's shared handle, so the member receives the very
// object the caller passed. In-process only.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/dao/Database.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"

#include <memory>

#define COM_IDL_FILE "platform/dao/Automation.idl"
#include "platform/com/IdlDeclare.h"
#undef COM_IDL_FILE

// The engine object behind a wrapper; its members carry C++ types, so it is answered in-process
// only.
struct IDaoHandle : IUnknown {
    static constexpr IID uuid = com::guid("C8FB5197-0F39-4E74-94AE-BF9455A9566F");
    static constexpr const char* name = "IDaoHandle";

    // Each answers none for a wrapper of another kind.
    virtual std::shared_ptr<dao::Workspace> workspace() const = 0;
    virtual std::shared_ptr<dao::Database> database() const = 0;
    virtual std::shared_ptr<dao::Recordset> recordset() const = 0;
    virtual std::shared_ptr<dao::QueryDef> queryDef() const = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IDaoHandle*>(self);
        return true;
    }

protected:
    ~IDaoHandle() = default;
};

namespace dao {

// A new wrapper of the workspace, database, recordset or query definition; none for none. Throws
// com::Error when it cannot be made.
com::ComPtr<IDaoWorkspace> toAutomation(std::shared_ptr<Workspace> ws);
com::ComPtr<IDaoDatabase> toAutomation(std::shared_ptr<Database> db);
com::ComPtr<IDaoRecordset> toAutomation(std::shared_ptr<Recordset> rs);
com::ComPtr<IDaoQueryDef> toAutomation(std::shared_ptr<QueryDef> qd);

// The workspace, database, recordset or query definition behind an argument. Throws vb::Error: 91
// ("Object variable or With block variable not set") for none, 13 ("Type mismatch") for an object
// that is not a wrapper of that kind.
template <typename T> std::shared_ptr<T> fromAutomation(IUnknown* object);
template <> std::shared_ptr<Workspace> fromAutomation<Workspace>(IUnknown* object);
template <> std::shared_ptr<Database> fromAutomation<Database>(IUnknown* object);
template <> std::shared_ptr<Recordset> fromAutomation<Recordset>(IUnknown* object);
template <> std::shared_ptr<QueryDef> fromAutomation<QueryDef>(IUnknown* object);

} // namespace dao

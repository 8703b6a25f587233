#include "platform/dao/Automation.h"

#include "platform/com/Object.h"
#include "platform/vb/Error.h"

#define COM_IDL_FILE "platform/dao/Automation.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

#include <type_traits>
#include <utility>

namespace dao {

namespace {

com::ModuleLock& automationLock() {
    static com::ModuleLock lock;
    return lock;
}

// The wrapper of one engine object: I its interface, T the engine class.
template <typename I, typename T>
class Wrapper : public com::ObjectRoot, public com::DispatchImpl<I>, public IDaoHandle {
public:
    using Interfaces = com::InterfaceList<I, IDaoHandle>;
    static com::ModuleLock& moduleLock() { return automationLock(); }

    explicit Wrapper(std::shared_ptr<T> object) : m_object(std::move(object)) {}

    std::shared_ptr<Workspace> workspace() const override {
        if constexpr (std::is_same_v<T, Workspace>)
            return m_object;
        else
            return nullptr;
    }
    std::shared_ptr<Database> database() const override {
        if constexpr (std::is_same_v<T, Database>)
            return m_object;
        else
            return nullptr;
    }
    std::shared_ptr<Recordset> recordset() const override {
        if constexpr (std::is_same_v<T, Recordset>)
            return m_object;
        else
            return nullptr;
    }
    std::shared_ptr<QueryDef> queryDef() const override {
        if constexpr (std::is_same_v<T, QueryDef>)
            return m_object;
        else
            return nullptr;
    }

protected:
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(I::uuid, GUID_NULL, std::forward<F>(body));
    }
    static HRESULT text(const std::string& value, BSTR* out) {
        if (!out)
            return E_POINTER;
        *out = com::Bstr(value).detach();
        return S_OK;
    }

    std::shared_ptr<T> m_object;
};

class WorkspaceWrapper : public Wrapper<IDaoWorkspace, Workspace> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* pVal) override {
        return guarded([&] { return text(m_object->Name(), pVal); });
    }
    HRESULT get_UserName(BSTR* pVal) override {
        return guarded([&] { return text(m_object->UserName(), pVal); });
    }
};

class DatabaseWrapper : public Wrapper<IDaoDatabase, Database> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* pVal) override {
        return guarded([&] { return text(m_object->Name(), pVal); });
    }
};

class RecordsetWrapper : public Wrapper<IDaoRecordset, Recordset> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* pVal) override {
        return guarded([&] { return text(m_object->Name(), pVal); });
    }
    HRESULT get_RecordCount(LONG* pVal) override {
        return guarded([&] {
            if (!pVal)
                return E_POINTER;
            *pVal = m_object->RecordCount();
            return S_OK;
        });
    }
};

class QueryDefWrapper : public Wrapper<IDaoQueryDef, QueryDef> {
public:
    using Wrapper::Wrapper;

    HRESULT get_Name(BSTR* pVal) override {
        return guarded([&] { return text(m_object->Name(), pVal); });
    }
    HRESULT get_SQL(BSTR* pVal) override {
        return guarded([&] { return text(m_object->SQL(), pVal); });
    }
};

com::ComPtr<IDaoHandle> handleOf(IUnknown* object) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    com::ComPtr<IDaoHandle> handle;
    if (FAILED(object->QueryInterface(IDaoHandle::uuid, handle.putVoid())) || !handle)
        throw vb::Error(vb::errTypeMismatch);
    return handle;
}

template <typename T> std::shared_ptr<T> requireKind(std::shared_ptr<T> object) {
    if (!object)
        throw vb::Error(vb::errTypeMismatch);
    return object;
}

} // namespace

com::ComPtr<IDaoWorkspace> toAutomation(std::shared_ptr<Workspace> ws) {
    if (!ws)
        return nullptr;
    return com::ComObject<WorkspaceWrapper>::create(std::move(ws));
}

com::ComPtr<IDaoDatabase> toAutomation(std::shared_ptr<Database> db) {
    if (!db)
        return nullptr;
    return com::ComObject<DatabaseWrapper>::create(std::move(db));
}

com::ComPtr<IDaoRecordset> toAutomation(std::shared_ptr<Recordset> rs) {
    if (!rs)
        return nullptr;
    return com::ComObject<RecordsetWrapper>::create(std::move(rs));
}

com::ComPtr<IDaoQueryDef> toAutomation(std::shared_ptr<QueryDef> qd) {
    if (!qd)
        return nullptr;
    return com::ComObject<QueryDefWrapper>::create(std::move(qd));
}

template <> std::shared_ptr<Workspace> fromAutomation<Workspace>(IUnknown* object) {
    return requireKind(handleOf(object)->workspace());
}

template <> std::shared_ptr<Database> fromAutomation<Database>(IUnknown* object) {
    return requireKind(handleOf(object)->database());
}

template <> std::shared_ptr<Recordset> fromAutomation<Recordset>(IUnknown* object) {
    return requireKind(handleOf(object)->recordset());
}

template <> std::shared_ptr<QueryDef> fromAutomation<QueryDef>(IUnknown* object) {
    return requireKind(handleOf(object)->queryDef());
}

} // namespace dao

// The main window's automation object: what the hosted controls read of the window by name. It
// holds the window weakly; once the window has gone its members fail.
#include "analysis/main/frmOmniraHost.h"

#include "analysis/main/MirlAnalysis.h"
#include "analysis/main/frmOmnira.h"
#include "platform/com/Bstr.h"
#include "platform/com/Object.h"
#include "platform/forms/FormObject.h"

#define COM_IDL_FILE "analysis/main/MirlAnalysis.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

namespace {

com::ModuleLock& hostLock() {
    static com::ModuleLock lock;
    return lock;
}

class OmniraHost : public com::ObjectRoot,
                   public com::DispatchImpl<_frmOmnira>,
                   public com::SupportErrorInfoImpl<_frmOmnira>,
                   public forms::IFormObject {
public:
    using Interfaces = com::InterfaceList<_frmOmnira, ISupportErrorInfo, forms::IFormObject>;
    static com::ModuleLock& moduleLock() { return hostLock(); }

    void bind(frmOmnira& window) { m_window = &window; }

    // IFormObject
    QWidget* FormWidget() override { return m_window.data(); }

    HRESULT get_CurrentProject(BSTR* pVal) override {
        return guarded([&] { *pVal = com::Bstr(window().CurrentProject()).detach(); });
    }
    HRESULT getpgraph(IDispatch** pVal) override {
        return guarded([&] {
            *pVal = window().getpgraph();
            if (*pVal)
                (*pVal)->AddRef();
        });
    }
    HRESULT ClearLineStats() override {
        return guarded([&] { window().ClearLineStats(); });
    }

private:
    template <typename F> HRESULT guarded(F&& body) {
        return com::guard(_frmOmnira::uuid, COCLASS_frmOmnira.clsid, [&] {
            body();
            return S_OK;
        });
    }
    frmOmnira& window() const {
        if (!m_window)
            throw com::Error(E_UNEXPECTED, "The window has gone.");
        return *m_window;
    }

    QPointer<frmOmnira> m_window;
};

} // namespace

com::ComPtr<IDispatch> makeOmniraHost(frmOmnira& window) {
    auto host = com::ComObject<OmniraHost>::create();
    host->bind(window);
    return com::ComPtr<IDispatch>(static_cast<_frmOmnira*>(host.get()));
}

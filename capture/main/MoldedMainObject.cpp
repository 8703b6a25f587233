#include "capture/main/MoldedMainObject.h"

#include "capture/main/MoldedMain.h"
#include "capture/main/interfaces/MirlCapture.h"
#include "platform/com/Bstr.h"
#include "platform/com/Object.h"
#include "platform/forms/FormObject.h"

#define COM_IDL_FILE "capture/main/interfaces/MirlCapture.idl"
#include "platform/com/IdlTable.h"
#undef COM_IDL_FILE

namespace capture::main {

namespace {

com::ModuleLock& objectLock() {
    static com::ModuleLock lock;
    return lock;
}

class MoldedMainObject : public com::ObjectRoot,
                         public com::DispatchImpl<_MoldedMain>,
                         public com::SupportErrorInfoImpl<_MoldedMain>,
                         public forms::IFormObject {
public:
    using Interfaces = com::InterfaceList<_MoldedMain, ISupportErrorInfo, forms::IFormObject>;
    static com::ModuleLock& moduleLock() { return objectLock(); }

    void bind(MoldedMain* window) { m_window = window; }

    // IFormObject
    QWidget* FormWidget() override { return m_window ? m_window->view().FormWidget() : nullptr; }

    HRESULT get_AppPath(BSTR* pVal) override {
        return guarded([&] { *pVal = com::Bstr(window().ProgramFolder().string()).detach(); });
    }
    HRESULT get_CurrentProject(BSTR* pVal) override {
        return guarded([&] { *pVal = com::Bstr(window().CurrentProject()).detach(); });
    }
    HRESULT get_ViewCtl1(IDispatch** pVal) override {
        return guarded([&] { *pVal = window().ViewControl().detach(); });
    }

private:
    template <typename F> HRESULT guarded(F&& body) {
        return com::guard(_MoldedMain::uuid, COCLASS_MoldedMain.clsid, [&] {
            body();
            return S_OK;
        });
    }
    MoldedMain& window() const {
        if (!m_window)
            throw com::Error(E_UNEXPECTED, "The window has gone.");
        return *m_window;
    }

    MoldedMain* m_window = nullptr;
};

} // namespace

com::ComPtr<IDispatch> MakeMoldedMainObject(MoldedMain& window) {
    auto object = com::ComObject<MoldedMainObject>::create();
    object->bind(&window);
    return com::ComPtr<IDispatch>(static_cast<_MoldedMain*>(object.get()));
}

void DisconnectMoldedMainObject(IDispatch* object) {
    if (auto* host = dynamic_cast<MoldedMainObject*>(static_cast<_MoldedMain*>(object)))
        host->bind(nullptr);
}

} // namespace capture::main

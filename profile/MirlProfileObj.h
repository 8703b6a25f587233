// The profile as automation objects, as the make-report command hands it to the report
// generator: MirlProfileObj over a matrix of its own (bound to the viewer's document, so its
// spectra are the viewer's live objects), the element names, the spectra of one element or of one
// cycle, and the collection of such arrays, each with Count, Item (from 1) and a snapshot
// enumerator. No class is creatable by clients; the viewer makes the profile object itself.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Object.h"
#include "profile/DpManager.h"
#include "profile/interfaces/MirlProfile.h"

#include <functional>
#include <string>
#include <vector>

namespace profile {

// The lock count of the program as an automation server: every live object of the type library
// holds it.
com::ModuleLock& mirlProfileLock();
// Called when a profile object goes (the program, started for a client, ends when nothing is
// held any more).
void setProfileObjectReleasedHandler(std::function<void()> handler);

// What every class of the type library shares: its lock, IDispatch from its interface's table
// (no ISupportErrorInfo), and the member boundary: a failure sets the thread's error object with
// its text and the interface's identifier (no source) and answers DISP_E_EXCEPTION.
template <typename I>
class TProfileAutomation : public com::ObjectRoot, public com::DispatchImpl<I> {
public:
    using Interfaces = com::InterfaceList<I>;
    static com::ModuleLock& moduleLock() { return mirlProfileLock(); }

protected:
    template <typename F> static HRESULT guarded(F&& body);
};

class TNameCollectionImpl : public TProfileAutomation<INameCollection> {
public:
    void Assign(std::vector<std::u16string> names) { m_names = std::move(names); }

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, VARIANT* pItem) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;

private:
    std::vector<std::u16string> m_names;
};

class TSpectrumArrayImpl : public TProfileAutomation<ISpectrumArray> {
public:
    using TSpArray = std::vector<com::ComPtr<ISpectrumDataset>>;
    void Append(com::ComPtr<ISpectrumDataset> spectrum) {
        m_spectra.push_back(std::move(spectrum));
    }

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, ISpectrumDataset** pItem) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;

private:
    TSpArray m_spectra;
};

class TSpectrumArrayCollectionImpl : public TProfileAutomation<ISpectrumArrayCollection> {
public:
    using SpArrayArray = std::vector<com::ComPtr<ISpectrumArray>>;
    void Append(com::ComPtr<ISpectrumArray> array) { m_arrays.push_back(std::move(array)); }

    HRESULT get_Count(LONG* pVal) override;
    HRESULT get_Item(VARIANT Index, ISpectrumArray** pItem) override;
    HRESULT get__NewEnum(IUnknown** pVal) override;

private:
    SpArrayArray m_arrays;
};

class TMirlProfileObjImpl : public TProfileAutomation<IMirlProfileObj> {
public:
    // The object's own matrix: bound to a document by the make-report command.
    TDpManager& Matrix() { return m_matrix; }
    void FinalRelease();

    // CountCycles and Cycles: one cycle per cycle number some element holds, ascending.
    HRESULT get_CountCycles(LONG* Value) override;
    HRESULT get_CountElements(LONG* Value) override;
    HRESULT get_ElemNames(INameCollection** Value) override;
    HRESULT get_Elements(ISpectrumArrayCollection** Value) override;
    HRESULT get_Cycles(ISpectrumArrayCollection** Value) override;
    HRESULT get_Name(BSTR* Value) override;
    HRESULT get_Project(BSTR* Value) override;
    HRESULT get_Experiment(BSTR* Value) override;
    HRESULT get_Spectrum(BSTR Element, LONG Cycle, ISpectrumDataset** Value) override;

private:
    TDpManager m_matrix;
};

using MirlProfileObj = com::ComObject<TMirlProfileObjImpl>;

} // namespace profile

// A peak descriptor: one candidate of a peak search with its position, width, height, area,
// background and the index interval of the spectrum it occupies. Clients may read and edit it and
// hand a collection of descriptors to the fit.
#pragma once

#include "DataRed/ServerObject.h"
#include "DataRed/interfaces/MirlReduce.h"

namespace mirl {

// The data of a descriptor, also the record the peak search produces.
struct PeakDescriptorRecord {
    double Mean = 0;
    double Fwhm = 0;
    double Height = 0;
    double Area = 0;
    double Background = 0;
    int32_t IndexofMaximum = 0;
    int32_t HighIndex = 0;
    int32_t LowIndex = 0;
    int32_t MidIndex = 0;
    int32_t BackgroundType = 0;
    bool IsMultiplet = false;
};

// Answered by this server's descriptors only: how Assign reads the record of another descriptor.
struct IPeakDescriptorRecord : IUnknown {
    static constexpr IID uuid = com::guid("9B3E6A51-2C7D-4E18-A0F4-5D8C1B7E2A69");
    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IPeakDescriptorRecord*>(self);
        return true;
    }
    virtual const PeakDescriptorRecord& record() const = 0;
};

class TPeakDescriptorImpl : public TServerObject<IPeakDescriptor, COCLASS_PeakDescriptor>,
                            public com::DispatchImpl<IPeakDescriptor>,
                            public com::SupportErrorInfoImpl<IPeakDescriptor>,
                            public IPeakDescriptorRecord {
public:
    using Interfaces =
        com::InterfaceList<IPeakDescriptor, ISupportErrorInfo, IPeakDescriptorRecord>;

    TPeakDescriptorImpl();
    void FinalRelease();

    HRESULT get_Mean(double* pVal) override;
    HRESULT put_Mean(double newVal) override;
    HRESULT get_Fwhm(double* pVal) override;
    HRESULT put_Fwhm(double newVal) override;
    HRESULT get_Height(LONG* pVal) override;
    HRESULT put_Height(double newVal) override;
    HRESULT get_Background(double* pVal) override;
    HRESULT put_Background(double newVal) override;
    HRESULT get_Area(double* pVal) override;
    HRESULT put_Area(double newVal) override;
    HRESULT get_LowIndex(LONG* pVal) override;
    HRESULT put_LowIndex(double newVal) override;
    HRESULT get_MidIndex(LONG* pVal) override;
    HRESULT put_MidIndex(double newVal) override;
    HRESULT get_HighIndex(LONG* pVal) override;
    HRESULT put_HighIndex(double newVal) override;
    HRESULT get_IndexofMaximum(LONG* pVal) override;
    HRESULT put_IndexofMaximum(double newVal) override;
    HRESULT get_BackgroundType(LONG* pVal) override;
    HRESULT put_BackgroundType(double newVal) override;
    HRESULT get_IsMultiplet(VARIANT_BOOL* pVal) override;
    HRESULT put_IsMultiplet(double newVal) override;
    HRESULT Assign(IPeakDescriptor* Value) override;

    const PeakDescriptorRecord& record() const override { return m_record; }
    void assign(const PeakDescriptorRecord& record) { m_record = record; }

private:
    PeakDescriptorRecord m_record;
};

} // namespace mirl

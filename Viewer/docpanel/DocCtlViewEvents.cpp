#include "Viewer/docpanel/DocCtl.h"

#include <stdexcept>

void DocCtl::CDoc_SpectumListChanged(IEDoc*, ISpectrumDataset*, int16_t) {
    throw std::logic_error("DocCtl::CDoc_SpectumListChanged");
}
void DocCtl::CDoc_SpectrumChanged(ISpectrumDataset*, ISpectrumDataset*) {
    throw std::logic_error("DocCtl::CDoc_SpectrumChanged");
}
void DocCtl::cdoc_DPTrack(int16_t, std::string&) {
    throw std::logic_error("DocCtl::cdoc_DPTrack");
}

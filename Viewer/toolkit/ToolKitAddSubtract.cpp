#include "Viewer/toolkit/ToolKit.h"

#include <stdexcept>

namespace viewer {

bool ToolKit::AddSubtractSpectra(const std::string&) {
    throw std::logic_error("ToolKit::AddSubtractSpectra");
}
com::ComPtr<ISpectrumDataset> ToolKit::ResampleSecondary(ISpectrumDataset*, ISpectrumDataset*) {
    throw std::logic_error("ToolKit::ResampleSecondary");
}
bool ToolKit::SimiliarSpecs(ISpectrumDataset*, ISpectrumDataset*) {
    throw std::logic_error("ToolKit::SimiliarSpecs");
}

} // namespace viewer

// The control panel's settings handed to a recipe row: XferECPtoRegPrm.TransferToMRS reads the
// open panel into a new region parameter object (glb_RegnParm) with the function type, values
// and column labels it shows; the main window then writes that object into the recipe row and
// checks the row's labels against it.
#pragma once

#include "capture/params/clsRegnParm.h"

#include <memory>

namespace capture {

// The region parameter object of the last transfer (null before the first).
std::shared_ptr<clsRegnParm>& glb_RegnParm();

} // namespace capture

namespace XferECPtoRegPrm {

inline constexpr const char* PanelClosed =
    "Vezo Control Panel must be open to transfer paramaters to MRS Table";
inline constexpr const char* AveragingRefused =
    "Can Not update MRS table with the Time Averaging Filter activated.  Use the Cap T Mode";

// True when glb_RegnParm holds a complete transfer; false when it was refused (a message has
// been shown; with the panel closed no object is made).
bool TransferToMRS();

} // namespace XferECPtoRegPrm

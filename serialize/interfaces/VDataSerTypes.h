// Enumerations of the VDataSer type library, shared by its interfaces and their classes.
#pragma once

#include "platform/com/Guid.h"

#include <cstdint>

// The kinds of keyed node of the project browser tree.
enum KBrowseLevel : int32_t {
    BL_Project = 0,
    BL_Experiment = 1,
    BL_Raw = 2,
    BL_Analysis = 3,
    BL_RawSpectrum = 4,
    BL_AnalysisSpectrum = 5
};
inline constexpr GUID ENUMID_KBrowseLevel = com::guid("F7E94DDD-67D7-4DCE-AA7D-63C0DFB78930");

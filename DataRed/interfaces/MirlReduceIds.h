// Identifiers of MirlReduce interfaces that the server asks for before their classes are built.
#pragma once

#include "platform/com/Guid.h"

inline constexpr IID IID_ISpectrumDataset = com::guid("E64D77E1-176A-11D3-9BB3-000000000000");
inline constexpr IID IID_ISpectrumDataset2 = com::guid("EE5632A0-8546-11D5-B757-00600815862A");
inline constexpr IID IID_IPeak = com::guid("761EBF01-2A32-11D3-AED4-EA6C0258C05B");
inline constexpr IID IID_IEDoc = com::guid("4FBD1A92-4A90-11D3-9BC1-000000000000");

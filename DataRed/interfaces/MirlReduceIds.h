// Identifiers of MirlReduce interfaces that the server asks for before their classes are built.
#pragma once

#include "platform/com/Guid.h"

inline constexpr IID IID_IPeak = com::guid("761EBF01-2A32-11D3-AED4-EA6C0258C05B");

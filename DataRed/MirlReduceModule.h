// The MirlReduce server module: its class table, lock count and the reference energy that the
// whole server shares.
#pragma once

#include "platform/com/Server.h"

namespace mirl {

// The module of the reduction server (created on first use, before any object exists).
com::ServerModule& mirlReduceModule();

// The photon energy of the instrument's X-ray source in eV, read once by ReadReferenceEnergy.
double referenceEnergy();

// Reads ReferenceEnergy under "\SOFTWARE\Norvane\Veltro\Configuration" of HKEY_LOCAL_MACHINE as
// text; 1486.6 when the key or value is missing, empty, not text or not a number.
double ReadReferenceEnergy();

inline constexpr double DefaultReferenceEnergy = 1486.6;

} // namespace mirl

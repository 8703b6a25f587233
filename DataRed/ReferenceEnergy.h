// The photon energy of the instrument's X-ray source, shared by the whole server: read once from
// the instrument configuration and used by every binding-energy conversion.
#pragma once

namespace mirl {

inline constexpr double DefaultReferenceEnergy = 1486.6;

// The reference energy in eV, read once by ReadReferenceEnergy.
double referenceEnergy();

// Reads ReferenceEnergy under "\SOFTWARE\Norvane\Veltro\Configuration" of HKEY_LOCAL_MACHINE as
// text; 1486.6 when the key or value is missing, empty, not text, not a number or not finite.
double ReadReferenceEnergy();

} // namespace mirl

#include "DataRed/ReferenceEnergy.h"

#include "common/TextConversions.h"
#include "platform/registry/Registry.h"

#include <cmath>
#include <string>

namespace mirl {

double ReadReferenceEnergy() {
    reg::Key key;
    if (key.open(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Norvane\\Veltro\\Configuration", KEY_READ) !=
        ERROR_SUCCESS)
        return DefaultReferenceEnergy;
    std::string text;
    if (reg::getString(key.get(), "ReferenceEnergy", &text) != ERROR_SUCCESS)
        return DefaultReferenceEnergy;
    const std::optional<double> value = common::TryStrToFloat(text);
    return value && std::isfinite(*value) ? *value : DefaultReferenceEnergy;
}

double referenceEnergy() {
    static const double energy = ReadReferenceEnergy();
    return energy;
}

} // namespace mirl

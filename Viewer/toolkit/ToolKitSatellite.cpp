#include "Viewer/toolkit/ToolKit.h"

// clang-format off
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "Viewer/modes/ToolParameters.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Rounding.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Error.h"

#include <cmath>
#include <functional>

namespace viewer {

namespace {

double roundTo(double value, int32_t digits) {
    const double scale = std::pow(10.0, digits);
    return com::roundHalfEven(value * scale) / scale;
}

double separationOf(IXRaySatelliteGroup& group, LONG index) {
    com::ComPtr<IXraySatellite> satellite;
    com::check(group.get_Item(com::Variant(index), satellite.put()));
    double separation = 0;
    com::check(satellite->get_Separation(&separation));
    return separation;
}

} // namespace

bool ToolKit::SatelliteSubtract(const std::string& code) {
    return Trapped("SatelliteSubtract", false, [&] {
        const auto engine = com::createInstance<IDataReductionEngine>(
            std::string("MirlReduce.DataReductionEngine"));
        const auto current = currentSpectrum();
        if (!current) {
            MessageBox("No current spectrum available.", "Message", MB_OK | MB_ICONINFORMATION);
            return false;
        }
        const Placement placement = readPlacement(code);
        const bool useCaptureValues = toolParameters().UseCaptureValues() != 0;

        com::ComPtr<ISpectrumDataset> copy;
        com::check(current->Clone(copy.put()));
        const auto result = copy.query<ISpectrumDataset2>();
        if (!result)
            throw vb::Error(vb::errTypeMismatch);
        VARIANT_BOOL subtracted = VARIANT_FALSE;
        com::check(result->get_SatelliteSubtracted(&subtracted));
        if (subtracted != VARIANT_FALSE) {
            MsgBox("Satellites have already been subtracted");
            return false;
        }
        com::Bstr xray;
        com::check(result->get_XRayType(&xray));
        com::ComPtr<IXRaySatelliteGroup> group;
        com::check(engine->CreateSatelliteGroupFromString(xray.get(), group.put()));
        if (!GetSatelliteFilter(group.get())) {
            MsgBox("Then spectra identifier indicates It was taken with a monochromator");
            return false;
        }
        if (!useCaptureValues) {
            const ToolParameters& form = toolParameters();
            if (!SetSatelliteFilter(group.get(), form.TrnNearPk(), form.TrnFarPk(),
                                    form.FilterOn() != 0, 6))
                MsgBox("Can't update Satellite Subtraction specification");
        }
        com::check(result->SubtractSatellites(group.get()));
        return placeResult(result.get(), current.get(), placement, resultName(placement));
    });
}

bool ToolKit::GetSatelliteFilter(IXRaySatelliteGroup* group) {
    EnumSatelliteFilterMode mode = FilterModeMono;
    com::check(group->get_filterMode(&mode));
    return mode != FilterModeMono;
}

// Every statement runs even when one before it failed; a failure is reported once at the end.
bool ToolKit::SetSatelliteFilter(IXRaySatelliteGroup* group, double nearTransmission,
                                 double farTransmission, bool filterOn, int32_t digits) {
    LONG count = 0;
    com::check(group->get_Count(&count));
    if (count == 0) {
        MsgBox("No satellite parameter were stored with spectrum.");
        return false;
    }
    bool failed = false;
    const auto attempt = [&](const std::function<void()>& statement) {
        try {
            statement();
        } catch (const std::exception&) {
            failed = true;
        }
    };
    double first = 0;
    double last = 0;
    attempt([&] { first = separationOf(*group, 1); });
    attempt([&] { last = separationOf(*group, count); });
    double m = 0;
    double b = nearTransmission;
    if (last - first > 0) {
        m = roundTo((farTransmission - nearTransmission) / (last - first), digits);
        b = roundTo(farTransmission - m * last, digits);
    }
    const EnumSatelliteFilterMode mode = filterOn ? FilterModeAdjust : FilterModeNone;
    attempt([&] { com::check(group->put_filterMode(mode)); });
    attempt([&] { com::check(group->put_FilterCoefm(m)); });
    attempt([&] { com::check(group->put_FilterCoefb(b)); });
    if (failed) {
        MsgBox("The Filter specification could not be updated");
        return false;
    }
    return true;
}

} // namespace viewer

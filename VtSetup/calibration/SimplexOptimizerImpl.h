// SimplexOptimizer (VeltroSetup.SimplexOptimizer): minimises a function of several parameters
// that only its client evaluates. The client sets a start simplex, connects exactly one sink of
// ISimplexOptimizerEvents and calls Minimize, which fires RecalculateScore for every trial point
// and takes the sink's result as its value. No program of the suite creates it; it is offered to
// automation clients.
#pragma once

#include "VtSetup/SetupServerObject.h"
#include "VtSetup/calibration/DownhillSimplex.h"
#include "platform/com/Events.h"

namespace vtsetup {

class TSimplexOptimizerImpl
    : public TSetupServerObject<ISimplexOptimizer, COCLASS_SimplexOptimizer>,
      public com::ConnectionPointContainerImpl<TSimplexOptimizerImpl, ISimplexOptimizerEvents> {
public:
    using Interfaces =
        com::InterfaceList<ISimplexOptimizer, ISupportErrorInfo, IConnectionPointContainer>;

    static constexpr double DefaultTolerance = 0.001;

    // ISimplexOptimizer, in slot order.
    HRESULT GetVertices(VARIANT* Scores, VARIANT* Values) override;
    HRESULT get_nDims(LONG* Value) override;
    HRESULT get_Tolerance(double* Value) override;
    HRESULT put_Tolerance(double Value) override;
    HRESULT Minimize(double* FinalScore, INT* Iterations, VARIANT* Parameters) override;
    HRESULT SetVertices(VARIANT Values, VARIANT Scores) override;

private:
    // The value of one point from the one connected sink; its failure is the minimisation's.
    double recalculateScore(std::span<const double> point);
    // How many sinks are connected to the events' point.
    std::size_t connectedSinks();

    Simplex m_simplex;
    double m_tolerance = DefaultTolerance;
};

} // namespace vtsetup

// The reduction server's peak-fit engine (namespace PKFIT): engine parameters and peaks, the
// engine peak list, the fit manager and its annealing simplex. Include this for the whole engine.
#pragma once

#include "DataRed/PkListClone/AnnealSimplex.h"
#include "DataRed/PkListClone/EConstraintError.h"
#include "DataRed/PkListClone/FitManager.h"
#include "DataRed/PkListClone/MathUtilities.h"
#include "DataRed/PkListClone/ParamTypes.h"
#include "DataRed/PkListClone/Peak.h"
#include "DataRed/PkListClone/PeakList.h"
#include "DataRed/PkListClone/PkParam.h"
#include "DataRed/PkListClone/PkReference.h"
#include "DataRed/PkListClone/UniformRandom.h"

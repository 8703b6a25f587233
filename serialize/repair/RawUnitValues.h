// The values of one raw document (a RawtblDoc row) as the index's raw unit carries them: what the
// repair pass hands between its steps and what a raw unit of the index holds.
#pragma once

#include "platform/com/Types.h"

#include <cstdint>
#include <string>

struct RawUnitValues {
    std::string Project;
    std::string Experiment;
    std::string comment; // DocDesc
    int32_t ID = 0;      // RawtblDoc.DocID; 0 until the raw document exists
    int32_t GroupID = 0; // DocType for a document's own unit, the spectra's GroupID for a group
    DATE expDate{};      // DocDate
};

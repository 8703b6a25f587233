// Enumerations of the VeltroController type library.
#pragma once

#include <cstdint>

// The start types of the service control manager ({55D5494D-1BF7-11D4-B062-000000000000}).
enum EnumStartType : int32_t {
    SvBootStart = 0,
    SvSystemStart = 1,
    SvAutoStart = 2,
    SvManualStart = 3,
    SvDisabled = 4,
};

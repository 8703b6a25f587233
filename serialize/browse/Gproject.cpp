/*
 * Gives the first pane its designed pane and tree places in twips.
 */
#include "serialize/browse/Gproject.h"

Gproject::Gproject() : PaneControl({{0, 0, 4410, 4635}, {240, 1080, 3255, 3135}}) {}

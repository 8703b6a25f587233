// See Viewer/PropertyAccess.h: the access is the serializer's.
#include "Viewer/PropertyAccess.h"

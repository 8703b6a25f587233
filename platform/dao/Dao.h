// The database engine's object model: include this for the whole of it.
#pragma once

#include "platform/dao/Collection.h"
#include "platform/dao/Constants.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Error.h"
#include "platform/dao/Field.h"
#include "platform/dao/Index.h"
#include "platform/dao/Parameter.h"
#include "platform/dao/Property.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Relation.h"
#include "platform/dao/TableDef.h"
#include "platform/dao/Transaction.h"
#include "platform/dao/Workgroup.h"
#include "platform/dao/Workspace.h"

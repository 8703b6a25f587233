// MdbEditInvoker (MdbEditor.MdbEditInvoker): the library's one public entry point. The analysis
// program calls InvokeEditor with its open project database and the key of its selected tree
// node; the editor window runs modally and leaves in the key the node selected last.
#pragma once

#include "dbeditor/ServerObject.h"
#include "dbeditor/interfaces/MdbEditor.h"

class MdbEditInvoker : public dbeditor::TServerObject<_MdbEditInvoker, COCLASS_MdbEditInvoker>,
                       public com::DispatchImpl<_MdbEditInvoker>,
                       public com::SupportErrorInfoImpl<_MdbEditInvoker> {
public:
    using Interfaces = com::InterfaceList<_MdbEditInvoker, ISupportErrorInfo>;

    // _MdbEditInvoker. Fails with the tree's error when the database cannot be scanned; the
    // window is then not shown.
    HRESULT InvokeEditor(BSTR* pathToMdb, _TNodeMapperKey** key) override;
};

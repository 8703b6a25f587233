// Ridovuva (VDataSer.Ridovuva): the suite's workgroup workspace. Finds the workgroup file
// "Ridovuva.mdw" in the folder above the one that holds the registered viewer library
// ("VoviZadive.ViewCtl", looked up through the reduction server), or asks the user for it in the
// open-file dialog of the message service when the viewer is not registered, and logs on to it
// with the administrative account of the settings. The project index, the editing class, the
// browsers and the programs take their workspace from it. No state: every call looks again and
// makes a new workspace.
#pragma once

#include "serialize/ServerObject.h"
#include "serialize/interfaces/VDataSer.h"

#include <memory>
#include <string>

namespace dao {
class Workspace;
}

class Ridovuva : public serialize::TServerObject<_Vozorura, COCLASS_Ridovuva>,
                 public com::DispatchImpl<_Vozorura>,
                 public com::SupportErrorInfoImpl<_Vozorura> {
public:
    using Interfaces = com::InterfaceList<_Vozorura, ISupportErrorInfo>;

    // The workspace "Priv" logged on to the workgroup file, or none when no file is found. The
    // engine's errors for a missing workgroup file or a refused account reach the caller.
    std::shared_ptr<dao::Workspace> GetVozoruraWorkspace();

    // _Vozorura
    HRESULT GetVozoruraWorkspace(IDaoWorkspace** pVal) override;

private:
    static std::string FindWorkgroupFile();
    static std::string ChooseWorkgroupFile();
};

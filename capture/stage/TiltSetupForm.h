// The rules of the tilt set-up dialog frmTiltSetup ("Tilt Setup"), opened from the motion panel:
// on which side the tilt stage's support bearings sit and whether its take-off angle is measured
// from the sample normal or the sample surface, which make the tilt orientation strTiltMode
// "TLT1" to "TLT4". Each option click changes the orientation at once; OK rewrites the R column of
// a position table open in tilt units so that each row keeps its tilt angle; Cancel puts the
// opening orientation back. One dialog is loaded at a time. User-interface thread only.
#pragma once

#include "capture/globals/GlobalModule.h"
#include "platform/ui/Event.h"

#include <string>

namespace capture::stage {

class TiltSetupForm {
public:
    static constexpr const char* FormName = "frmTiltSetup";
    static constexpr const char* Caption = "Tilt Setup";

    // The loaded dialog, loaded (Form_Load) when there is none.
    static TiltSetupForm& load();
    static TiltSetupForm* loaded();

    bool optSuptLf() const { return m_left; }
    bool OptSuptRt() const { return m_right; }
    bool optTOFn() const { return m_normal; }
    bool optTOFp() const { return m_surface; }

    void optSuptLf_Click() { pickSide(true); }
    void OptSuptRt_Click() { pickSide(false); }
    void optTOFn_Click() { pickReference(true); }
    void optTOFp_Click() { pickReference(false); }
    void cmbOK_Click();
    void cmbCancel_Click();

    const std::string& openingOrientation() const { return m_opening; }

    ui::Event<> Changed;
    ui::Event<> Unloaded;

    TiltSetupForm(const TiltSetupForm&) = delete;
    TiltSetupForm& operator=(const TiltSetupForm&) = delete;
    ~TiltSetupForm();

private:
    TiltSetupForm();
    void Form_Load();
    void select(const std::string& mode);
    void pickSide(bool left);
    void pickReference(bool normal);
    void convertTable();
    void unload();

    bool m_left = false, m_right = false, m_normal = false, m_surface = false;
    std::string m_opening;
    capture::FormLoadedMark m_mark{FormName};
};

} // namespace capture::stage

// The resample defaults (frmResample): the step sizes by which the add and subtract tools' arrow
// keys move the secondary spectrum, as the texts of its boxes. Loaded, hidden, by the first
// reader; nothing in the library shows it.
#pragma once

#include "Viewer/modes/LibraryForm.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/com/WeakRef.h"

#include <string>

namespace viewer {

class ResampleForm : public LibraryForm {
public:
    static constexpr const char* FormName = "frmResample";

    ResampleForm();

    // The boxes' texts; reading one through these loads the form.
    std::string txtXOffset();
    std::string txtYOffset();
    std::string txtYScale();
    std::string txtBeShift();
    void setTxtXOffset(const std::string& text);
    void setTxtYOffset(const std::string& text);
    void setTxtYScale(const std::string& text);
    void setTxtBeShift(const std::string& text);

    com::ComPtr<IDispatch> ViewerCtl();
    void setViewerCtl(IDispatch* view);
    bool EnteringAnotherToolMode();
    void setEnteringAnotherToolMode(bool yn);

protected:
    void Form_Unload() override;
    void resetToDesign() override;

private:
    std::string m_XOffset = "1";
    std::string m_YOffset = "1";
    std::string m_YScale = "0.1";
    std::string m_BeShift = "1";
    com::WeakRef<IDispatch> m_ViewerCtl;
    bool m_EnteringAnotherToolMode = false;
};

// The library's one resample form, made on first use.
ResampleForm& resampleForm();

} // namespace viewer

// The resample defaults (frmResample): the step sizes by which the add and subtract tools' arrow
// keys move the secondary spectrum (X offset, Y offset, Y scale) and a default BE shift, as the
// texts of its boxes. Any member loads the form, hidden, when it is not loaded; nothing in the
// library shows it. Unloading it returns its viewer, when one is bound, to zoom mode unless the
// unloading mode said first that it enters another mode.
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

    // The boxes' texts: free text that the readers convert.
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
    static constexpr const char* DesignOffset = "1";
    static constexpr const char* DesignScale = "0.1";

    std::string m_XOffset = DesignOffset;
    std::string m_YOffset = DesignOffset;
    std::string m_YScale = DesignScale;
    std::string m_BeShift = DesignOffset;
    com::WeakRef<IDispatch> m_ViewerCtl;
    bool m_EnteringAnotherToolMode = false;
};

// The library's one resample form, made on first use.
ResampleForm& resampleForm();

} // namespace viewer

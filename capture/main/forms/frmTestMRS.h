// frmTestMRS, the notice the region test shows when the VEZO control panel is acquiring: its
// caption, the "Information:" frame with the reason, and OK, which closes and releases it.
// Modeless, owned by the main window; one at a time (a second request brings it to the front).
#pragma once

#include "platform/forms/Form.h"

#include <QDialog>

namespace capture::mainforms {

class frmTestMRS : public forms::Form<QDialog> {
public:
    static constexpr const char* Name = "frmTestMRS";
    static constexpr const char* Caption = "Information about Testing MRS table.";
    static constexpr const char* Frame = "Information:";
    static constexpr const char* Text =
        "The MRS table test can not start when the VEZO Control Panel is runing a scan.  Please "
        "abort the scan or wait for it to complete then try the test.";

    explicit frmTestMRS(QWidget* parent = nullptr);
};

// Loads the notice (or finds the loaded one) and shows it without waiting, over the owner.
frmTestMRS& ShowTestInformation(QWidget* owner);

} // namespace capture::mainforms

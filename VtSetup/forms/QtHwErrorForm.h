// THwErrorForm, "XPS Hardware Error Warning Form": what to check when the spectrometer controller
// cannot reach its driver. Shown modally, closed by "OK".
#pragma once

#include "platform/forms/Form.h"

#include <QDialog>

namespace vtsetup {

class THwErrorForm : public forms::Form<QDialog> {
public:
    explicit THwErrorForm(QWidget* parent = nullptr);
};

} // namespace vtsetup

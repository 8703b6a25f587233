// What the tests of the colour windows share: a step run on the colour selector once it is shown
// (a caller is waiting for it meanwhile), and the ways the selector is closed.
#pragma once

#include "Viewer/forms/SixteenColorForm.h"
#include "platform/forms/Forms.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <utility>

namespace viewerformstest {

inline viewerforms::frm16Color* shownSelector() {
    for (QWidget* form : forms::Forms::all()) {
        auto* selector = dynamic_cast<viewerforms::frm16Color*>(form);
        if (selector && selector->isVisible())
            return selector;
    }
    return nullptr;
}

inline void onSelectorShown(std::function<void(viewerforms::frm16Color&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        if (auto* selector = shownSelector())
            step(*selector);
        else
            onSelectorShown(std::move(step));
    });
}

enum class SelectorClose { ApplyButton, CloseButton, Frame };

inline void pickAndClose(viewerforms::frm16Color& selector, int position, SelectorClose how) {
    selector.findChild<QRadioButton*>(QStringLiteral("optColor%1").arg(position))->click();
    switch (how) {
    case SelectorClose::ApplyButton:
        selector.findChild<QPushButton*>("cmdApply")->click();
        break;
    case SelectorClose::CloseButton:
        selector.findChild<QPushButton*>("cmdClose")->click();
        break;
    case SelectorClose::Frame:
        selector.close();
        break;
    }
}

} // namespace viewerformstest

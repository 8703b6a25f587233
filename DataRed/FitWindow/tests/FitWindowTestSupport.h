// Shared pieces of the fitting window's tests: the Qt application, a synthetic two-peak region,
// scripted message boxes and dialogs answered in code.
#pragma once

#include "DataRed/FitWindow/FitDialogs.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace fitwindowtest {

inline QApplication& application() {
    static int argc = 1;
    static char name[] = "fitwindow_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// A region of 101 points over 20 eV from 280 eV (ascending energy): two peaks at 284.5 eV
// (height 1000) and 288 eV (height 600), each 1.4 eV wide, on a background stepping from 100
// counts at the low end to 300 at the high end under the peaks.
struct TwoPeakRegion {
    static constexpr int Npts = 101;
    static constexpr double LowBe = 280.0;
    static constexpr double WindowWidth = 20.0;
    static double Energy(int i) { return LowBe + i * (WindowWidth / Npts); }
    static std::vector<int32_t> Counts() {
        std::vector<int32_t> counts(Npts);
        for (int i = 0; i < Npts; ++i) {
            const double e = Energy(i);
            auto gauss = [e](double centre, double height) {
                const double d = (e - centre) / (1.4 / 2);
                return height * std::exp(-std::log(2.0) * d * d);
            };
            const double step = 100.0 + 200.0 / (1.0 + std::exp(-(e - 286.0) * 1.5));
            counts[static_cast<std::size_t>(i)] =
                static_cast<int32_t>(step + gauss(284.5, 1000.0) + gauss(288.0, 600.0));
        }
        return counts;
    }
};

// Message boxes answered from a queue, restored at the end of the test.
struct ScriptedBoxes {
    std::shared_ptr<ui::ScriptedMessageService> boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scope{boxes};
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& q : boxes->questions())
            out.push_back(q.text);
        return out;
    }
};

// The window's dialogs answered by code: each EditConstraints call takes the next answer.
class ScriptedDialogs : public TFitDialogs {
public:
    using ConstraintAnswer = std::function<bool(TConstraintDialogModel&)>;
    std::deque<ConstraintAnswer> constraintAnswers;
    std::vector<TConstraintDialogModel> constraintModels; // as each dialog was opened
    std::optional<std::string> peakName;
    bool confirmDelete = true;
    std::vector<PKFIT::TDeleteTreeNode> deleteTrees;
    bool continueAfterLoadErrors = true;
    std::vector<std::vector<std::string>> loadErrors;

    bool EditConstraints(TConstraintDialogModel& model) override {
        constraintModels.push_back(model);
        if (constraintAnswers.empty())
            return false;
        auto answer = std::move(constraintAnswers.front());
        constraintAnswers.pop_front();
        return answer(model);
    }
    std::optional<std::string> AskPeakName(const std::string&, double) override { return peakName; }
    bool ConfirmDeleteWithDependents(const PKFIT::TDeleteTreeNode& tree) override {
        deleteTrees.push_back(tree);
        return confirmDelete;
    }
    bool ContinueAfterLoadErrors(const std::vector<std::string>& lines) override {
        loadErrors.push_back(lines);
        return continueAfterLoadErrors;
    }
};

// Runs action on the first modal widget of type T that appears (polled from the event loop of
// the modal window that the test opens next).
template <typename T> void whenModalShows(std::function<void(T&)> action) {
    auto* timer = new QTimer(&application());
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!widget)
            return;
        timer->stop();
        timer->deleteLater();
        action(*widget);
    });
    timer->start(1);
}

} // namespace fitwindowtest

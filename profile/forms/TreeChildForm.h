// TTreeSubForm: the panel at the right of the open dialog: a caption, the serializer's project
// browser (VDataSer.PrjBrowse) that shows the projects, experiments and data units of a database,
// a memo that takes its place when a text file is previewed, and a hint shown over the browser for
// two seconds (a database that cannot be read is reported that way).
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QTimer;
struct IDispatch;

namespace forms {
class ControlHost;
}

namespace profile {

class TTreeSubForm : public QWidget {
public:
    explicit TTreeSubForm(QWidget* parent = nullptr);
    ~TTreeSubForm() override;

    void ShowTimedHint(const std::string& text);
    void HideTimedHint();
    void StartTimer();
    void StopTimer();
    bool HintShown() const;
    QLabel* HintWindow() const { return m_hint; }
    int HintTimeout = 2000;

    QLabel* TreeLabel;
    QPlainTextEdit* Memo1;
    QWidget* ProjectTree; // the browser's place
    // The browser control, late-bound.
    IDispatch* Browser() const;

    // The browser's unit nodes: the unit and the database shown.
    std::function<void(IDispatch* unit, const std::string& database)> OnRawNodeClicked;
    std::function<void(IDispatch* unit, const std::string& database)> OnDredNodeClicked;

private:
    QLabel* m_hint;
    QTimer* m_timer;
    std::unique_ptr<forms::ControlHost> m_controls;
    com::ComPtr<com::EventSink> m_events;
    com::Connection m_connection;
};

} // namespace profile

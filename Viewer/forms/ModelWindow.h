// The Qt window of a library form model: the window's base (ModelForm), the window as the model
// sees it (viewer::LibraryFormWindow), and its installation as the factory of the model's name.
#pragma once

#include "Viewer/modes/LibraryForm.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Form.h"
#include "platform/forms/Forms.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>

namespace viewerforms {

// A window that shows a model and runs the model's control events. A tool window: not shown in
// the task bar.
template <typename Model> class ModelForm : public forms::Form<QWidget> {
public:
    ModelForm(const char* name, Model& model, QWidget* parent)
        : Form(name, parent), m_model(&model) {
        setWindowFlag(Qt::Tool);
    }

    // Shows the model's state.
    virtual void showModel() = 0;
    // A model change reported: shown once the current event is handled.
    void showModelLater() {
        if (m_showPending)
            return;
        m_showPending = true;
        QTimer::singleShot(0, this, [this] {
            m_showPending = false;
            showModel();
        });
    }
    // The model has unloaded: the window no longer reaches it.
    void detach() { m_model = nullptr; }
    bool closing() const { return m_closing; }

protected:
    // Runs a control event of the model, reports its failure, then shows the model again; not
    // while the model is being shown.
    template <typename F> void forward(F&& event) {
        if (!m_model || m_showing)
            return;
        const QPointer<ModelForm> alive(this);
        forms::runHandler([&] { event(*m_model); });
        if (alive)
            showModel();
    }

    Model* m_model; // null once detached
    bool m_closing = false;
    bool m_showing = false;

private:
    bool m_showPending = false;
};

// The window of a ModelForm W as its model sees it.

template <typename W, typename Model> class ModelWindow final : public viewer::LibraryFormWindow {
public:
    explicit ModelWindow(Model& model) : m_form(new W(model)) {}
    ModelWindow(const ModelWindow&) = delete;
    ModelWindow& operator=(const ModelWindow&) = delete;
    ~ModelWindow() override {
        if (!m_form || !QCoreApplication::instance())
            return; // gone, or the application has ended before the library's state
        m_form->detach();
        if (!m_form->closing())
            m_form->unload();
        m_form->deleteLater(); // the window may be inside its own close
    }

    void refresh() override {
        if (m_form)
            m_form->showModelLater();
    }
    void setShown(bool shown) override {
        if (!m_form)
            return;
        if (!shown) {
            m_form->hide();
            return;
        }
        m_form->showModel();
        forms::showModeless(*m_form);
    }

private:
    QPointer<W> m_form; // owned here, deleted after the model let it go
};

// From the model's next load on, its window is a W; none without a user interface.
template <typename W, typename Model> void installModelWindow() {
    viewer::setLibraryFormWindowFactory(
        Model::FormName,
        [](viewer::LibraryForm& form) -> std::unique_ptr<viewer::LibraryFormWindow> {
            auto* model = dynamic_cast<Model*>(&form);
            const auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
            if (!model || !app || QThread::currentThread() != app->thread())
                return nullptr; // no user interface: the model works alone
            return std::make_unique<ModelWindow<W, Model>>(*model);
        });
}

} // namespace viewerforms

// Forms: a form frmX is a QDialog, QMainWindow or QWidget named frmX whose class derives from
// forms::Form<Base>. It is in the process's Forms collection (Forms.h) from its construction
// (Load) until it is unloaded or destroyed. Every close of a form — the user's close button,
// unload() from code, Forms::unloadAll — asks the form first: QueryUnload(mode) and then Unload()
// may refuse; an accepted close hides the form and takes it out of the Forms collection. A form
// made by forms::load belongs to the collection and is deleted after its unload; any other form
// belongs to whoever made it (its Qt parent, or the caller).
//
//   class frmAbout : public forms::Form<QDialog> {
//   public:
//       explicit frmAbout(QWidget* parent = nullptr) : Form("frmAbout", parent) {}
//   protected:
//       bool QueryUnload(forms::UnloadMode mode) override { return m_busy; } // true refuses
//   };
//   frmAbout& about = forms::load<frmAbout>();
//   forms::showModal(about, &mainWindow);      // returns when it is hidden or unloaded
//
// Show modes: showModeless returns at once; showModal blocks input to every other window until
// the form is hidden; showAndWait shows the form modeless and returns when it is hidden, while the
// other windows keep working (the wait loop of waitUntilHidden).
#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <type_traits>
#include <utility>

namespace forms {

// Why a form is asked to close (QueryUnload's UnloadMode).
enum class UnloadMode : int {
    FormControlMenu = 0, // the user's close button or menu
    FormCode = 1,        // unload() from code
    AppWindows = 2,      // the session ends
    AppTaskManager = 3,  // the system ends the program
    FormMdiForm = 4,     // the owning frame closes
    FormOwner = 5,       // the owner form closes
};

// The part of every form that does not depend on its widget class.
class FormCore {
public:
    FormCore(const FormCore&) = delete;
    FormCore& operator=(const FormCore&) = delete;

    // Unloads the form: QueryUnload(mode) and Unload() may refuse (false); otherwise the form is
    // hidden, leaves the Forms collection and, when it belongs to the collection, is deleted
    // later. True for a form already unloaded.
    bool unload(UnloadMode mode = UnloadMode::FormCode);
    // Between construction and unload.
    bool loaded() const { return m_loaded; }
    // A form shown again after its unload is loaded again (the show functions call it).
    void ensureLoaded();
    // The window it was last shown for (showModal, showModeless, showAndWait), null for none.
    QWidget* owner() const { return m_owner; }
    void setOwner(QWidget* owner) { m_owner = owner; }

    QWidget& window() { return m_window; }

protected:
    explicit FormCore(QWidget& window);
    virtual ~FormCore();

    // Asked before every close; true refuses it (Cancel = True).
    virtual bool QueryUnload(UnloadMode mode) { return false; }
    // Asked after QueryUnload agreed (Form_Unload); true refuses as well.
    virtual bool Unload() { return false; }

    // For Form<Base>: the close event of the window.
    void handleClose(QCloseEvent& event);

private:
    QWidget& m_window;
    QPointer<QWidget> m_owner;
    UnloadMode m_pending = UnloadMode::FormControlMenu;
    bool m_loaded = true;
};

template <typename Base> class Form : public Base, public FormCore {
    static_assert(std::is_base_of_v<QWidget, Base>, "a form is a widget");

public:
    // name: the form's name (objectName), as IsFormLoaded finds it.
    explicit Form(const char* name, QWidget* parent = nullptr)
        : Base(parent, formWindowFlags()), FormCore(static_cast<QWidget&>(*this)) {
        this->setObjectName(QString::fromUtf8(name));
    }

protected:
    static Qt::WindowFlags formWindowFlags() {
        if constexpr (std::is_base_of_v<QDialog, Base>)
            return {}; // a dialog's own frame
        else
            return Qt::Window;
    }

    void closeEvent(QCloseEvent* event) override {
        handleClose(*event);
        if (event->isAccepted())
            Base::closeEvent(event);
    }
    // Escape closes a dialog through its QueryUnload, as its close button does.
    void keyPressEvent(QKeyEvent* event) override {
        if constexpr (std::is_base_of_v<QDialog, Base>) {
            if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
                this->close();
                return;
            }
        }
        Base::keyPressEvent(event);
    }
};

// Makes a form that belongs to the Forms collection: it is deleted after its unload.
template <typename F, typename... A> F& load(A&&... args) {
    auto* form = new F(std::forward<A>(args)...); // owned by the collection (deleted on close)
    form->setAttribute(Qt::WA_DeleteOnClose);
    return *form;
}

// Shows the form without waiting.
void showModeless(QWidget& form, QWidget* owner = nullptr);
// Shows the form modal to the application and returns when it is hidden, unloaded or deleted;
// vb::Error 400 for a form that is shown already.
void showModal(QWidget& form, QWidget* owner = nullptr);
// Shows the form modeless and returns when it is hidden, unloaded or deleted; the other windows
// keep working meanwhile.
void showAndWait(QWidget& form, QWidget* owner = nullptr);
// Runs the thread's events until the widget is hidden or deleted (at once when it is hidden
// already), or until the application quits.
void waitUntilHidden(QWidget& widget);

} // namespace forms

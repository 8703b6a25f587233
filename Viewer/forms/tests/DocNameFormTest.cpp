#include "Viewer/forms/DocNameForm.h"

#include "Viewer/store/DocumentNameDialog.h"
#include "platform/forms/Forms.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using viewerforms::frmDocName;

template <typename W> W& child(QWidget& form, const char* name) {
    auto* widget = form.findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// The step runs on the loaded document name window once it is shown.
void onceShown(std::function<void(frmDocName&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        auto* form = dynamic_cast<frmDocName*>(forms::Forms::find("frmDocName"));
        if (form && form->isVisible()) {
            step(*form);
            return;
        }
        onceShown(std::move(step));
    });
}

class DocNameFormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    DocNameFormTest() { viewerforms::installDocumentNameDialog(); }
    ~DocNameFormTest() override {
        viewer::setDocumentNameDialog({});
        formstest::deleteDeferred();
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box: " << q.text;
    }

    struct Answer {
        bool result;
        std::string name;
        std::string description;
    };
    // A run of the installed dialog with the given proposals; the step answers it.
    Answer ask(std::string name, std::string description, std::function<void(frmDocName&)> step) {
        onceShown(std::move(step));
        const bool result = viewer::documentNameDialog()(name, description);
        return {result, name, description};
    }

    static void type(frmDocName& form, const char* name, const char* description) {
        child<QLineEdit>(form, "DocNametxt").setText(QString::fromUtf8(name));
        child<QPlainTextEdit>(form, "DocDescTxt").setPlainText(QString::fromUtf8(description));
    }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

TEST_F(DocNameFormTest, HasTheCaptionLabelsBoxesAndButtons) {
    frmDocName form;
    EXPECT_EQ(form.objectName(), "frmDocName");
    EXPECT_EQ(form.windowTitle(), "Enter Document Name");
    EXPECT_EQ(child<QLabel>(form, "Label1").text(), "Document Name:");
    EXPECT_EQ(child<QLabel>(form, "Label2").text(), "Document Description:");
    EXPECT_TRUE(child<QLabel>(form, "Label1").alignment() & Qt::AlignRight);
    EXPECT_GE(child<QPlainTextEdit>(form, "DocDescTxt").height(),
              3 * child<QLineEdit>(form, "DocNametxt").sizeHint().height());
    for (const char* name : {"OKBtn", "CancelBtn"}) {
        const auto& button = child<QPushButton>(form, name);
        EXPECT_FALSE(button.autoDefault()) << name;
        EXPECT_FALSE(button.isDefault()) << name;
        EXPECT_FALSE(button.icon().isNull()) << name;
    }
    EXPECT_EQ(child<QPushButton>(form, "OKBtn").text(), "&OK");
    EXPECT_EQ(child<QPushButton>(form, "CancelBtn").text(), "&Cancel");
}

TEST_F(DocNameFormTest, OkAndCancelEachEndTheirOwnShowingAndHandBackTheTexts) {
    const struct Case {
        const char* button;
        bool result;
    } cases[] = {{"CancelBtn", false}, {"OKBtn", true}}; // a Cancel, then an OK
    for (const Case& c : cases) {
        const Answer answer = ask("", "", [&](frmDocName& form) {
            EXPECT_EQ(child<QLineEdit>(form, "DocNametxt").text(), "") << "a fresh window";
            EXPECT_EQ(child<QPlainTextEdit>(form, "DocDescTxt").toPlainText(), "");
            type(form, "Sputter series", "Ar etch\nthree cycles");
            child<QPushButton>(form, c.button).click();
        });
        EXPECT_EQ(answer.result, c.result) << c.button;
        EXPECT_EQ(answer.name, "Sputter series") << c.button;
        EXPECT_EQ(answer.description, "Ar etch\nthree cycles") << c.button;
        EXPECT_FALSE(forms::IsFormLoaded("frmDocName")) << "unloaded by the call";
    }
}

TEST_F(DocNameFormTest, ProposalsFillTheBoxes) {
    std::string seenName;
    std::string seenDescription;
    const Answer answer = ask("Depth profile", "", [&](frmDocName& form) {
        seenName = child<QLineEdit>(form, "DocNametxt").text().toStdString();
        seenDescription = child<QPlainTextEdit>(form, "DocDescTxt").toPlainText().toStdString();
        child<QPushButton>(form, "OKBtn").click();
    });
    EXPECT_EQ(seenName, "Depth profile");
    EXPECT_EQ(seenDescription, "");
    EXPECT_TRUE(answer.result);
    EXPECT_EQ(answer.name, "Depth profile");
}

TEST_F(DocNameFormTest, ClosingOrEscapeLeavesTheDialogOpen) {
    m_boxes->push(ui::Answer::Ok);
    bool stillOpen = false;
    const Answer answer = ask("", "", [&](frmDocName& form) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &escape);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        form.close();
        stillOpen = form.isVisible() && form.loaded();
        child<QPushButton>(form, "OKBtn").click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(answer.result);
    ASSERT_EQ(m_boxes->questions().size(), 1u) << "the close box only; Escape and Enter do nothing";
    EXPECT_EQ(m_boxes->questions()[0].text, "Please use the OK or Cancel buttons.");
    EXPECT_EQ(m_boxes->questions()[0].buttons, ui::Buttons::Ok);
    EXPECT_EQ(m_boxes->questions()[0].icon, ui::Icon::None);
}

} // namespace

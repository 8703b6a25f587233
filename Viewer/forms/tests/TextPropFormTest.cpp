#include "Viewer/forms/TextPropForm.h"

#include "Viewer/graph/TextPropertiesDialog.h"
#include "platform/forms/tests/TestApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

class TextPropFormTest : public formstest::WithApplication, public ::testing::Test {
protected:
    template <typename W> W& box(QWidget& form, const char* name) {
        auto* widget = form.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }
    QStringList items(const char* name) {
        QStringList list;
        const auto& combo = box<QComboBox>(m_form, name);
        for (int i = 0; i < combo.count(); ++i)
            list << combo.itemText(i);
        return list;
    }

    viewerforms::frmTextProp m_form;
};

TEST_F(TextPropFormTest, HasTheBoxesAndListsButNoControlBox) {
    EXPECT_EQ(m_form.objectName(), "frmTextProp");
    EXPECT_EQ(m_form.windowTitle(), "Change Annotation Properties");
    EXPECT_FALSE(m_form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(m_form.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(box<QLineEdit>(m_form, "Captiontxt").text(), "");
    EXPECT_EQ(box<QLineEdit>(m_form, "Pitchtxt").text(), "8");
    EXPECT_EQ(items("AlignmentTxt"), (QStringList{"Left", "Right", "Center"}));
    EXPECT_EQ(items("colortxt"),
              (QStringList{"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "Gray",
                           "Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta",
                           "Yellow", "White"}));
    EXPECT_EQ(items("Angletxt"), (QStringList{"Normal", "Up"}));
    EXPECT_EQ(items("Fonttxt"), (QStringList{"Times New Roman", "Arial", "Verdana", "Script",
                                             "Tahoma", "OCR-A", "Marlett", "Impact"}));
    EXPECT_EQ(items("Effectstxt"),
              (QStringList{"Normal", "Bold", "Under Line", "Italic", "StrikeThrough"}));
    EXPECT_EQ(box<QPushButton>(m_form, "cmdDelete").text(), "Delete");
    EXPECT_EQ(box<QPushButton>(m_form, "cmdDone").text(), "&Done");
}

TEST_F(TextPropFormTest, TakesAnyTextAndKeepsTheOnesNotGiven) {
    viewer::TextPropertyBoxes given;
    given.Captiontxt = "C 1s";
    given.Angletxt = "UP"; // not in the list
    given.Pitchtxt = "12";
    m_form.setBoxes(given);
    const viewer::TextPropertyBoxes texts = m_form.boxes();
    EXPECT_EQ(texts.Captiontxt, "C 1s");
    EXPECT_EQ(texts.Angletxt, "UP");
    EXPECT_EQ(texts.Pitchtxt, "12");
    EXPECT_EQ(texts.AlignmentTxt, "");
    EXPECT_EQ(items("Angletxt").size(), 2);
}

TEST_F(TextPropFormTest, DeleteAndDoneHideTheWindowAndOnlyDeleteSetsDeleteTrue) {
    const struct Case {
        const char* button;
        bool deleteTrue;
    } cases[] = {{"cmdDelete", true}, {"cmdDone", false}};
    for (const Case& c : cases) {
        m_form.DeleteTrue = false;
        m_form.show();
        box<QPushButton>(m_form, c.button).click();
        EXPECT_FALSE(m_form.isVisible()) << c.button;
        EXPECT_TRUE(m_form.loaded()) << c.button;
        EXPECT_EQ(m_form.DeleteTrue, c.deleteTrue) << c.button;
    }
}

TEST_F(TextPropFormTest, EscapeLeavesTheWindowOpen) {
    m_form.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&m_form, &escape);
    EXPECT_TRUE(m_form.isVisible());
    m_form.hide();
}

// The installed dialog's window while it is shown for a run; the step runs on it once it is.
void onceTextFormShown(std::function<void(viewerforms::frmTextProp&)> step) {
    QTimer::singleShot(0, [step = std::move(step)]() mutable {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = dynamic_cast<viewerforms::frmTextProp*>(widget);
            if (form && form->isVisible()) {
                step(*form);
                return;
            }
        }
        onceTextFormShown(std::move(step));
    });
}

TEST_F(TextPropFormTest, TheInstalledDialogWaitsUntilHiddenAndKeepsOneWindow) {
    viewerforms::installTextPropertiesDialog();
    viewer::TextPropertyBoxes given;
    given.Captiontxt = "C 1s";
    given.AlignmentTxt = "Center";
    given.Pitchtxt = "10";
    viewer::TextPropertyBoxes seen;
    onceTextFormShown([&](viewerforms::frmTextProp& form) {
        seen = form.boxes();
        form.DeleteTrue = true; // as the window is hidden
        box<QLineEdit>(form, "Captiontxt").setText("O 1s");
        box<QPushButton>(form, "cmdDone").click();
    });
    viewer::TextPropertyChoice choice = viewer::textPropertiesDialog()(given);
    EXPECT_EQ(seen.Captiontxt, "C 1s");
    EXPECT_EQ(seen.AlignmentTxt, "Center");
    EXPECT_EQ(choice.boxes.Captiontxt, "O 1s");
    EXPECT_EQ(choice.boxes.Pitchtxt, "10");
    EXPECT_TRUE(choice.DeleteTrue) << "the window's flag as it was hidden";

    onceTextFormShown([&](viewerforms::frmTextProp& form) {
        EXPECT_FALSE(form.DeleteTrue) << "cleared before the wait";
        box<QPushButton>(form, "cmdDelete").click();
    });
    choice = viewer::textPropertiesDialog()({});
    EXPECT_TRUE(choice.DeleteTrue);
    EXPECT_EQ(choice.boxes.Captiontxt, "O 1s") << "the same window, its texts kept";
    EXPECT_EQ(choice.boxes.AlignmentTxt, "Center");
    viewer::setTextPropertiesDialog({});
}

} // namespace

#include "Scofield/SearchForm/QtScofileSearchForm.h"

#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using scofield::QtScofileSearchDialog;
using scofield::TScofileSearchForm;

QApplication& application() {
    static int argc = 1;
    static char name[] = "mirlcrosssections_forms_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Runs act on the dialog once it shows modally, from the event loop of its exec.
void whenShown(std::function<void(QDialog&)> act) {
    auto* timer = new QTimer(&application());
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start(0);
}

template <typename W> W& child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<W*>(name);
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return *found;
}

class QtScofileSearchFormTest : public ::testing::Test {
protected:
    QtScofileSearchFormTest() { application(); }
    ~QtScofileSearchFormTest() override { scofield::setScofileSearchFormHost(nullptr); }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

TEST_F(QtScofileSearchFormTest, TheWindowShowsTheFormsTextsAndFieldList) {
    TScofileSearchForm form;
    form.SetTablePath("/opt/veltro/programdb.mdb");
    QtScofileSearchDialog dialog(form);
    EXPECT_EQ(dialog.windowTitle(), "Locate Scofield Table");
    EXPECT_EQ(child<QLineEdit>(dialog, "FileNameEdit").text(), "/opt/veltro/programdb.mdb");
    EXPECT_FALSE(child<QCheckBox>(dialog, "ChkBxHide").isChecked());
    EXPECT_EQ(child<QCheckBox>(dialog, "ChkBxHide").text(),
              "Next time, don't show this dialog unless error occurs.");
    EXPECT_EQ(child<QPushButton>(dialog, "BtnLoad").text(), "Load table");
    EXPECT_EQ(child<QLabel>(dialog, "Label5").text(), "Use factory provided default values");

    const auto& grid = child<QTableWidget>(dialog, "StringGrid1");
    ASSERT_EQ(grid.rowCount(), 9);
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), "Field Name");
    EXPECT_EQ(grid.item(0, 0)->text(), "Element");
    EXPECT_EQ(grid.item(2, 0)->text(), "TipicalEv");
    EXPECT_EQ(grid.item(8, 2)->text(), "true if this is strong line");
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(QtScofileSearchFormTest, TheUsersActionsReachTheForm) {
    TScofileSearchForm form;
    form.SetTablePath("/start.mdb");
    QtScofileSearchDialog dialog(form);
    auto& edit = child<QLineEdit>(dialog, "FileNameEdit");
    edit.clear();
    QTest::keyClicks(&edit, "/typed.mdb");
    EXPECT_EQ(form.GetTablePath(), "/typed.mdb");
    EXPECT_EQ(form.OpenDialog().fileName, "/start.mdb"); // typing leaves the open dialog's file

    child<QCheckBox>(dialog, "ChkBxHide").click();
    EXPECT_TRUE(form.HideChecked());

    m_boxes->pushFile(std::string("/picked.mdb"));
    child<QPushButton>(dialog, "BtnBrowse").click();
    EXPECT_EQ(edit.text(), "/picked.mdb");
    EXPECT_EQ(form.GetTablePath(), "/picked.mdb");
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(m_boxes->fileQuestions()[0].fileName, "/start.mdb");

    child<QPushButton>(dialog, "BtnLoad").click();
    EXPECT_EQ(dialog.result(), TScofileSearchForm::mrYes);
    child<QPushButton>(dialog, "BtnCancel").click();
    EXPECT_EQ(dialog.result(), TScofileSearchForm::mrCancel);
}

TEST_F(QtScofileSearchFormTest, TheHostShowsTheWindowModallyUntilAButtonClosesIt) {
    scofield::installQtScofileSearchForm();
    TScofileSearchForm form;
    whenShown([](QDialog& dialog) { child<QPushButton>(dialog, "BtnLoad").click(); });
    EXPECT_EQ(form.ShowModal(), TScofileSearchForm::mrYes);
    whenShown([](QDialog& dialog) { dialog.reject(); }); // the close box
    EXPECT_EQ(form.ShowModal(), TScofileSearchForm::mrCancel);
}

} // namespace

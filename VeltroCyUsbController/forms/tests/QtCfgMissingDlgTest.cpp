#include "VeltroCyUsbController/forms/QtCfgMissingDlg.h"

#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using veltro::QtCfgMissingDlg;
using veltro::TCfgMissingDlg;

QApplication& application() {
    static int argc = 1;
    static char name[] = "veltrousbcontroller_forms_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv); // Qt's own statics go first at exit
    return *app;
}

template <typename W> W& child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<W*>(name);
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return *found;
}

const std::vector<std::string> Lines = {"d_width_res1,      DetWidthRes1,      3.641179",
                                        "------------------------------------------",
                                        "Failure to load signature file"};

TEST(QtCfgMissingDlgTest, TheWindowShowsTheListAndSavesItThroughTheFileDialog) {
    application();
    auto boxes = std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService scope(boxes);
    testsupport::TempDir dir;
    TCfgMissingDlg dialog(Lines);
    QtCfgMissingDlg window(dialog);
    EXPECT_EQ(window.windowTitle(), "Missing Configuration Parameters");
    EXPECT_EQ(window.size(), QSize(510, 288));
    EXPECT_TRUE(child<QLabel>(window, "Label1").wordWrap());
    auto& list = child<QListWidget>(window, "ListBox1");
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(2)->text(), "Failure to load signature file");
    EXPECT_TRUE(child<QPushButton>(window, "OKBtn").isDefault());

    boxes->pushFile((dir / "missing.txt").string());
    child<QPushButton>(window, "SaveToFileButton").click();
    ASSERT_EQ(boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(boxes->fileQuestions()[0].caption, "Save File Name?");
    std::ifstream saved(dir / "missing.txt");
    std::stringstream text;
    text << saved.rdbuf();
    EXPECT_EQ(text.str(), Lines[0] + "\n" + Lines[1] + "\n" + Lines[2] + "\n");

    if (const char* shot = std::getenv("VELTRO_SCREENSHOT")) {
        window.show();
        QApplication::processEvents();
        window.grab().save(shot);
    }
}

TEST(QtCfgMissingDlgTest, TheHostShowsTheWindowModallyUntilOK) {
    application();
    veltro::installQtCfgMissingDlg();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        shown = child<QListWidget>(*window, "ListBox1").count() == 3;
        child<QPushButton>(*window, "OKBtn").click();
    });
    TCfgMissingDlg(Lines).ShowModal();
    EXPECT_TRUE(shown);
    veltro::setCfgMissingDlgHost(nullptr);
}

} // namespace

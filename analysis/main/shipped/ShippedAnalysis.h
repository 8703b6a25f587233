// What the tests of the analysis program as it is shipped share: its servers registered from their
// modules in a private registry and loaded by CoCreateInstance, the window on the demonstration
// project hosting the real project tree, view, document panel and composition table, scripted
// boxes, and helpers that answer a modal dialog from inside its event loop and tell whether a
// picture shows anything. Pictures are kept in $VELTRO_GRAB_DIR when it is set.
#pragma once

#include "analysis/demo/DemoDatabase.h"
#include "analysis/main/frmOmnira.h"
#include "platform/com/Dispatch.h"
#include "platform/dao/DBEngine.h"
#include "platform/dao/Database.h"
#include "platform/dao/Field.h"
#include "platform/dao/Recordset.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/registry/Registry.h"
#include "platform/testsupport/Shipped.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace shippedtest {

namespace fs = std::filesystem;

inline com::ComPtr<IDispatch> objectOf(const com::Variant& value) {
    com::ComPtr<IDispatch> object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    return object;
}

// Answers the modal dialog of type D (of that object name, when one is given) that the next
// command opens, from inside its event loop; looks for it every millisecond for ten seconds.
template <typename D> void whenShown(std::function<void(D&)> answer, const char* name = nullptr) {
    auto* timer = new QTimer(qApp);
    auto ticks = std::make_shared<int>(10000);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, answer = std::move(answer), name] {
        auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
        const bool found = dialog && (!name || dialog->objectName() == QString::fromUtf8(name));
        if (found || --*ticks <= 0) {
            timer->stop();
            timer->deleteLater();
        }
        if (found)
            answer(*dialog);
    });
    timer->start(1);
}

// Clicks the view's tool as the analyst does: its button or menu entry.
inline void clickViewTool(frmOmnira& main, const char* name) {
    QWidget& view = *main.controls().site("ViewCtl1").widget();
    const auto actions = view.findChildren<QAction*>(QString::fromUtf8(name));
    ASSERT_FALSE(actions.isEmpty()) << name;
    actions.front()->trigger();
    QApplication::processEvents();
}

// Whether a picture shows anything but its background.
inline bool drawn(const QImage& picture) {
    const QRgb background = picture.pixel(0, 0);
    int others = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            others += picture.pixel(x, y) != background;
    return others > 100;
}

// Saves a picture into $VELTRO_GRAB_DIR when it is set, for a look at it.
inline void keepPicture(const QImage& picture, const std::string& name) {
    if (const char* folder = std::getenv("VELTRO_GRAB_DIR"))
        picture.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(name) + ".png");
}

class ShippedAnalysis : public formstest::WithApplication, public ::testing::Test {
protected:
    ShippedAnalysis() {
        reg::Key detector;
        EXPECT_EQ(detector.create(HKEY_LOCAL_MACHINE,
                                  "SOFTWARE\\Norvane\\Veltro\\Configuration\\Detector"),
                  ERROR_SUCCESS);
    }
    ~ShippedAnalysis() override {
        m_window.reset();
        formstest::deleteDeferred();
    }
    void TearDown() override {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    // The demonstration project in the test's folder (written once).
    fs::path demoProject() {
        const fs::path project = m_shipped.scratch() / analysis::demo::DatabaseName;
        if (!fs::exists(project))
            analysis::demo::WriteDemoDatabase(project, testsupport::binDir() / "VezoTemplate.mdb");
        return project;
    }

    // The window on the demonstration project, started and shown.
    frmOmnira& withDemoProject() {
        m_window = std::make_unique<frmOmnira>(
            frmOmnira::Startup{m_shipped.programFolder(), demoProject().string()});
        EXPECT_TRUE(m_window->Form_Load());
        m_window->show();
        m_window->Form_Activate();
        QApplication::processEvents();
        return *m_window;
    }

    // The window on the demonstration project with its first analysis loaded through the project
    // tree's Load Data button.
    frmOmnira& withDemoAnalysis() {
        frmOmnira& main = withDemoProject();
        const LONG id = analysisId(demoProject(), analysis::demo::Experiments().front().analysis);
        EXPECT_TRUE(com::callMethod(main.Gproject1(), "SelectLoadDatasetUnit",
                                    std::vector<com::Variant>{com::Variant(id)})
                        .toBool());
        loadDataButton(main).click();
        QApplication::processEvents();
        return main;
    }

    static QPushButton& loadDataButton(frmOmnira& main) {
        return formstest::child<QPushButton>(*main.controls().site("Gproject1").widget(),
                                             "ReplaceBtn");
    }

    static LONG analysisId(const fs::path& database, const std::string& name) {
        const auto db = dao::DBEngine::instance().OpenDatabase(database.string());
        const auto rows = db->OpenRecordset("SELECT DocID, DocName FROM tblDoc ORDER BY DocID");
        LONG id = 0;
        for (; !rows->Eof() && id == 0; rows->MoveNext())
            if (rows->Fields()("DocName")->Value().toString() == name)
                id = rows->Fields()("DocID")->Value().toLong();
        rows->Close();
        db->Close();
        return id;
    }

    testsupport::ShippedProgram m_shipped{{"programdb.mdb", "vozorura.mdw", "Templates"}};
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
    std::unique_ptr<frmOmnira> m_window;
};

} // namespace shippedtest

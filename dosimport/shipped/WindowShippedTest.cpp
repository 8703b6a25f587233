// The main window and the destination chooser as shipped: imports by double click and by the
// import button into a database made from the template, the chooser with the serializer's project
// tree, and "New...". With $VELTRO_GRAB_DIR set, pictures of the windows are kept there.
#include "dosimport/FileView.h"
#include "dosimport/FolderView.h"
#include "dosimport/MainForm.h"
#include "dosimport/MdbSelectDlg.h"
#include "dosimport/shipped/ShippedFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace dosimporttest {
namespace {

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Answers the modal dialog of type D that the next command opens, from inside its event loop.
template <typename D> void whenShown(std::function<void(D&)> answer, int attempts = 1000) {
    QTimer::singleShot(0, [answer = std::move(answer), attempts] {
        if (auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget()))
            answer(*dialog);
        else if (attempts > 0)
            whenShown<D>(answer, attempts - 1);
    });
}

// The texts of a tree's nodes, one a line, indented by two blanks a level.
std::vector<std::string> treeLines(const QTreeWidget& tree) {
    std::vector<std::string> lines;
    std::function<void(const QTreeWidgetItem*, const std::string&)> walk =
        [&](const QTreeWidgetItem* item, const std::string& indent) {
            lines.push_back(indent + item->text(0).toStdString());
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), indent + "  ");
        };
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        walk(tree.topLevelItem(i), "");
    return lines;
}

class ShippedWindow : public ShippedImport {
protected:
    ShippedWindow() {
        m_form->show();
        setDestination(m_database.string());
        EXPECT_TRUE(waitForItems(list(), 6));
    }
    ~ShippedWindow() override {
        m_form.reset();
        formstest::deleteDeferred();
    }

    dosimport::FileView& list() const { return m_form->FileView1(); }
    template <typename W> W& control(const char* name) {
        return formstest::child<W>(*m_form, name);
    }
    QLineEdit& destination() { return control<QLineEdit>("txtDestination"); }
    void setDestination(const std::string& path) {
        destination().setText(QString::fromStdString(path));
    }
    static QString pathOf(const fs::path& file) { return QString::fromStdString(file.string()); }

    void doubleClick(const fs::path& file) {
        for (int row = 0; row < list().itemCount(); ++row)
            if (list().itemPath(row) == pathOf(file)) {
                const QModelIndex index = list().model()->index(row, 0, list().rootIndex());
                const QPoint at = list().visualRect(index).center();
                QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(list().viewport(), Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "no item " << file;
    }

    std::unique_ptr<dosimport::MainForm> m_form =
        std::make_unique<dosimport::MainForm>(pathOf(m_fixtures.folder));
};

TEST_F(ShippedWindow, DoubleClickImportsTheFileAndAddsItsLine) {
    doubleClick(m_fixtures.nested);
    const std::string first = "Messages:\r\n" + savedLine(m_fixtures.nested, "Survey");
    EXPECT_EQ(m_form->Messages(), first);
    EXPECT_TRUE(list().isMarked(pathOf(m_fixtures.nested)));
    doubleClick(m_fixtures.depthProfile);
    EXPECT_EQ(m_form->Messages(), first + "\r\n" + savedLine(m_fixtures.depthProfile, "Profile"));
    EXPECT_EQ(m_form->StatusText(), "");
    EXPECT_EQ(spectraOf(loadRaw("Ravude", "Profile").get()).size(), 6u);
    formstest::grab(*m_form, "MirlDosImportAfterImport");
}

TEST_F(ShippedWindow, ImportButtonImportsTheSelectionInListOrder) {
    for (const fs::path& file : {m_fixtures.separated, m_fixtures.empty, m_fixtures.regionFile})
        list().setSelected(pathOf(file), true);
    auto& import = control<QPushButton>("cmdImport");
    ASSERT_TRUE(import.isEnabled());
    m_boxes->push(ui::Answer::Ok); // the region file alone cannot be read
    import.click();
    EXPECT_EQ(m_form->Messages(), "Messages:\r\n\r\nNot saved " + m_fixtures.empty.string() +
                                      " to " + m_database.string() + ": Empty data set not saved" +
                                      "\r\n" + "\r\n" +
                                      savedLine(m_fixtures.separated, "windows.mrs"));
    ASSERT_EQ(m_boxes->questions().size(), 1u);
    EXPECT_EQ(m_boxes->questions()[0].text,
              "Error occurred: ImportSpectra: Only able to read type Ravude1 at present");
    EXPECT_TRUE(list().selectedPaths().isEmpty());
    EXPECT_FALSE(import.isEnabled());
    for (const fs::path& file : {m_fixtures.separated, m_fixtures.empty, m_fixtures.regionFile})
        EXPECT_TRUE(list().isMarked(pathOf(file))) << file;
    EXPECT_FALSE(list().isMarked(pathOf(m_fixtures.nested)));
    EXPECT_EQ(rowsOf("RawtblDoc"), 1);
}

TEST_F(ShippedWindow, BrowseChoosesADatabaseAndShowsItsProjects) {
    doubleClick(m_fixtures.nested);
    setDestination("");
    const QString lab = pathOf(m_database);
    std::vector<std::string> projects;
    bool selectForFolder = true;
    whenShown<dosimport::MdbSelectDlg>([&](dosimport::MdbSelectDlg& chooser) {
        EXPECT_EQ(chooser.windowTitle(), "Browse for destination database");
        EXPECT_FALSE(chooser.cmdSelect().isEnabled());
        chooser.FolderView1().navigate(pathOf(m_dir.path()));
        ASSERT_TRUE(waitForItems(chooser.FileView1(), 2)); // Lab.mdb and the folder Ravude
        chooser.FileView1().setSelected(pathOf(m_fixtures.folder), true);
        selectForFolder = chooser.cmdSelect().isEnabled();
        chooser.FileView1().setSelected(pathOf(m_fixtures.folder), false);
        chooser.FileView1().setSelected(lab, true);
        EXPECT_TRUE(chooser.cmdSelect().isEnabled());
        projects = treeLines(*chooser.findChild<QTreeWidget*>());
        formstest::grab(chooser, "MdbSelectDlg");
        chooser.cmdSelect().click();
    });
    control<QPushButton>("cmdBrowse").click();
    EXPECT_FALSE(selectForFolder);
    ASSERT_GE(projects.size(), 2u);
    EXPECT_EQ(projects[0], "Project:Ravude");
    EXPECT_EQ(projects[1], "  Experiment: Survey");
    EXPECT_EQ(destination().text(), lab);
    ASSERT_TRUE(m_form->Chooser());
    EXPECT_EQ(m_form->Chooser()->FileName(), m_database.string());

    // Shown again as it was left; Cancel chooses nothing and leaves the destination.
    QStringList selected;
    whenShown<dosimport::MdbSelectDlg>([&](dosimport::MdbSelectDlg& chooser) {
        selected = chooser.FileView1().selectedPaths();
        formstest::child<QPushButton>(chooser, "cmdCancel").click();
    });
    control<QPushButton>("cmdBrowse").click();
    EXPECT_EQ(selected, QStringList{lab});
    EXPECT_EQ(m_form->Chooser()->FileName(), "");
    EXPECT_EQ(destination().text(), lab);
}

TEST_F(ShippedWindow, NewCopiesTheTemplateAfterAskingBeforeAReplacement) {
    const fs::path created = m_dir / "New.mdb";
    const std::string templateBytes = contentOf(dosimport::TemplateDatabase());
    m_boxes->pushFile(created.string());
    control<QPushButton>("cmdNew").click();
    EXPECT_EQ(contentOf(created), templateBytes);
    EXPECT_EQ(destination().text(), pathOf(created));
    const auto dialog = m_boxes->fileQuestions().at(0);
    EXPECT_EQ(dialog.caption, "Create new destination database");
    EXPECT_EQ(dialog.filter, "database (*.mdb)|*.mdb");
    EXPECT_EQ(dialog.defaultExt, "mdb");
    EXPECT_EQ(dialog.fileName, "*.mdb");
    EXPECT_EQ(fs::path(dialog.initialFolder), testsupport::binDir().parent_path());

    std::ofstream(created) << "projects";
    setDestination(m_database.string());
    m_boxes->pushFile(created.string());
    m_boxes->push(ui::Answer::Cancel);
    control<QPushButton>("cmdNew").click();
    EXPECT_EQ(contentOf(created), "projects");
    EXPECT_EQ(destination().text(), pathOf(m_database));
    m_boxes->pushFile(created.string());
    m_boxes->push(ui::Answer::Ok);
    control<QPushButton>("cmdNew").click();
    EXPECT_EQ(contentOf(created), templateBytes);
    EXPECT_EQ(destination().text(), pathOf(created));

    // A copy that cannot be put in place: the error, and the destination as it was.
    dos::writeFile(m_dir / "Folder.mdb" / "keep", "kept");
    m_boxes->pushFile((m_dir / "Folder.mdb").string());
    m_boxes->push(ui::Answer::Ok);
    m_boxes->push(ui::Answer::Ok);
    control<QPushButton>("cmdNew").click();
    EXPECT_EQ(m_boxes->questions().back().text.rfind("Error creating new database: ", 0), 0u);
    EXPECT_EQ(destination().text(), pathOf(created));
}

} // namespace
} // namespace dosimporttest

// File > Export of MirlCapture's main window on the simulated instrument: after two regions are
// acquired, the analysis program's export form writes the view's document as a VAMAS file that an
// independent reader reads back with the regions' spectra; the spectrometer's configuration is
// re-read silently afterwards when the window holds a controller and left alone when it holds
// none; a cancelled export writes nothing and shows no command error.
#include "analysis/export/ExportCommand.h"
#include "analysis/export/tests/VamasReadBack.h"
#include "capture/commands/CommandDispatcher.h"
#include "capture/main/shipped/ShippedCapture.h"
#include "platform/forms/Forms.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <fstream>

namespace shippedcapture {
namespace {

using namespace exportcmd;

inline constexpr const char* ExportRecipe = "Two regions";

// Answers the export's modal forms as the user does: once a form of that name is shown, its
// answer runs from the event loop the form waits in.
class ExportFormAnswers : public QObject {
public:
    ExportFormAnswers() { qApp->installEventFilter(this); }
    ~ExportFormAnswers() override { qApp->removeEventFilter(this); }

    void answer(const char* form, std::function<void(QWidget&)> act) {
        m_answers.emplace_back(form, std::move(act));
    }
    // The forms answered, in order.
    const std::vector<std::string>& answered() const { return m_answered; }
    // Whether an answer waits for its form.
    bool pending() const { return !m_answers.empty(); }
    // Whether a window of that name was shown.
    bool shown(const std::string& name) const {
        return std::find(m_shown.begin(), m_shown.end(), name) != m_shown.end();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* form = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Show || !form || !form->isWindow())
            return false;
        const std::string name = form->objectName().toStdString();
        m_shown.push_back(name);
        for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
            if (it->first != name)
                continue;
            auto act = std::move(it->second);
            m_answers.erase(it);
            m_answered.push_back(name);
            QMetaObject::invokeMethod(
                form, [form, act = std::move(act)] { act(*form); }, Qt::QueuedConnection);
            break;
        }
        return false;
    }

private:
    std::vector<std::pair<std::string, std::function<void(QWidget&)>>> m_answers;
    std::vector<std::string> m_answered;
    std::vector<std::string> m_shown;
};

class ExportShipped : public ShippedCapture {
protected:
    static void click(QWidget& form, const char* button) {
        formstest::child<QPushButton>(form, button).click();
    }

    static std::vector<std::string> linesOf(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    static std::string configurationValue(const std::string& name) {
        reg::Key key;
        std::string text;
        if (key.open(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey) == ERROR_SUCCESS)
            reg::getString(key.get(), name, &text);
        return text;
    }

    static double passEnergy(ISpectrometerController& controller, LONG resolution) {
        com::ComPtr<IAnalyzer> analyzer;
        com::check(controller.GetAnalyzer(analyzer.put()));
        double energy = 0;
        com::check(analyzer->GetPassEnergy(resolution, &energy));
        return energy;
    }

    // Clicks File > Export in the window's menu bar; returns the boxes the command showed.
    std::vector<ui::Question> clickExport() {
        const std::size_t before = m_boxes->questions().size();
        const auto actions = m_window->findChildren<QAction*>(QStringLiteral("mnuExport"));
        EXPECT_FALSE(actions.isEmpty());
        if (!actions.isEmpty())
            actions.front()->trigger();
        QApplication::processEvents();
        formstest::deleteDeferred();
        EXPECT_FALSE(forms::IsFormLoaded("frmExp")) << "the export form is unloaded at its end";
        EXPECT_FALSE(m_forms.pending()) << "a form the export should have shown did not show";
        EXPECT_EQ(m_boxes->pending(), 0u) << "a box the export should have shown did not show";
        const auto all = m_boxes->questions();
        return {all.begin() + std::ptrdiff_t(before), all.end()};
    }
    static std::vector<std::string> textsOf(const std::vector<ui::Question>& boxes) {
        std::vector<std::string> texts;
        for (const ui::Question& q : boxes)
            texts.push_back(q.text);
        return texts;
    }
    com::ComPtr<IEDoc> viewDocument() {
        const auto doc =
            capture::run::support::objectOf(com::getProperty(model().ViewControl().get(), "cdoc"));
        return doc ? doc.query<IEDoc>() : com::ComPtr<IEDoc>();
    }

    ExportFormAnswers m_forms;
};

TEST_F(ExportShipped, AcquiredRegionsAreExportedAndTheSpectrometerRereadSilentlyOnlyWhenHeld) {
    const fs::path xyconv = vamastest::findXyconv();
    if (xyconv.empty())
        GTEST_SKIP() << "xyconv (libxy-bin) is not installed";
    {
        auto db = dao::DBEngine::instance().OpenDatabase(m_projectPath.string());
        addRecipe(
            *db, Category, ExportRecipe,
            {{"iosystem", "", {{"Aperture", "Both"}, {"X-Ray", "Operate"}, {"Interlock", ""}}},
             resHi("Au 4f", "2", "86", "12"),
             resHi("C 1s", "2", "285", "8"),
             {"iosystem", "", {{"Aperture", "None"}, {"X-Ray", "STANDBY"}, {"Interlock", ""}}}});
        db->Close();
    }
    TestWindow& window = openWindow();
    model().StateEng("LoadNewScript", com::Variant(m_projectPath.string()), com::Variant(Category),
                     com::Variant(ExportRecipe), com::Variant(false));
    com::callMethod(model().DocumentControl().get(), "NewDoc",
                    std::vector<com::Variant>{com::Variant(m_projectPath.string()),
                                              com::Variant(Project), com::Variant(Experiment),
                                              com::Variant("annealed foil")});
    button("RunBtn").click();
    expectEndedCleanly();
    const auto doc = viewDocument();
    ASSERT_TRUE(doc) << "the view holds the run's document";
    const auto regions = spectra();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NEAR(peakOf(regions[0].get()), GoldPeak, 0.5);
    EXPECT_NEAR(peakOf(regions[1].get()), CarbonPeak, 0.5);

    // The configuration changes behind the server: another pass energy, and a value missing,
    // which a re-read that is not silent reports in a box.
    const auto controller =
        com::createInstance<ISpectrometerController>(capture::SpectrometerProgId);
    const double before = passEnergy(*controller, 2);
    const double changed = before + 7.5;
    char text[32];
    std::snprintf(text, sizeof text, "%g", changed);
    ASSERT_FALSE(configurationValue("PassEvRes3").empty());
    writeValue(GlobalDeclares::ConfigurationKey, "PassEvRes3", text);
    {
        reg::Key key;
        ASSERT_EQ(key.open(HKEY_LOCAL_MACHINE, GlobalDeclares::ConfigurationKey, KEY_ALL_ACCESS),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegDeleteValue(key.get(), "SensitivityExpRes5"), ERROR_SUCCESS);
    }

    // Without a controller in the window: the first export asks for the instrument, writes the
    // document and leaves the spectrometer as it was.
    const testsupport::TempDir files;
    const fs::path first = files / "first.vms";
    m_forms.answer("frmInstrumentInfo", [](QWidget& info) {
        formstest::child<QLineEdit>(info, "txtInstitution").setText("Lab");
        formstest::child<QLineEdit>(info, "txtModel").setText("VEZO 1");
        click(info, "cmdNext");
    });
    m_forms.answer("frmSourceInfo", [](QWidget& source) {
        if (QWidget* form = forms::Forms::find("frmExp"))
            keepPicture(*form, "capture_export_form");
        keepPicture(source, "capture_export_source");
        click(source, "cmdVamas");
    });
    m_boxes->pushFile(first.string());
    m_boxes->push(ui::Answer::Ok);
    ASSERT_FALSE(model().executor().spectrometer);
    EXPECT_EQ(textsOf(clickExport()), std::vector<std::string>{SuccessMessage});
    EXPECT_EQ(m_forms.answered(), (std::vector<std::string>{"frmInstrumentInfo", "frmSourceInfo"}));
    ASSERT_EQ(m_boxes->fileQuestions().size(), 1u);
    EXPECT_EQ(m_boxes->fileQuestions()[0].caption, FileDialogTitle);
    EXPECT_EQ(passEnergy(*controller, 2), before) << "the spectrometer was not re-read";
    EXPECT_FALSE(model().executor().spectrometer);

    const auto lines = linesOf(first);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Lab");
    EXPECT_EQ(lines[2], "VEZO 1");
    EXPECT_EQ(lines[4], Experiment) << "the document panel's experiment name";
    EXPECT_EQ(lines[6], std::string("Project = ") + Project);
    EXPECT_EQ(lines[7], "annealed foil") << "the document panel's description";
    const auto blocks = vamastest::ReadVamas(xyconv, first);
    vamastest::ExpectDatasetsOf(doc.get(), blocks);

    // With a controller in the window: the export is followed by a silent re-read, which takes
    // the new pass energy and shows nothing about the missing value.
    model().executor().spectrometer = controller;
    const fs::path second = files / "second.vms";
    m_forms.answer("frmSourceInfo", [](QWidget& source) { click(source, "cmdVamas"); });
    m_boxes->pushFile(second.string());
    m_boxes->push(ui::Answer::Ok);
    EXPECT_EQ(textsOf(clickExport()), std::vector<std::string>{SuccessMessage});
    EXPECT_EQ(passEnergy(*controller, 2), changed) << "the configuration was re-read";
    EXPECT_FALSE(m_forms.shown("CfgMissingDlg")) << "silently";
    vamastest::ExpectDatasetsOf(doc.get(), vamastest::ReadVamas(xyconv, second));

    // Cancelled in the save dialog: nothing written, nothing said. Cancelled in the source
    // dialog: only the export's own message. Neither is a command error.
    m_forms.answer("frmSourceInfo", [](QWidget& source) { click(source, "cmdVamas"); });
    m_boxes->pushFile(std::nullopt);
    EXPECT_TRUE(clickExport().empty());
    m_forms.answer("frmSourceInfo", [](QWidget& source) { click(source, "cmdCancel"); });
    m_boxes->push(ui::Answer::Ok);
    EXPECT_EQ(textsOf(clickExport()), std::vector<std::string>{CancelledMessage});
    for (const ui::Question& q : m_boxes->questions())
        EXPECT_NE(q.text.rfind(capture::commands::CommandErrorStart, 0), 0u) << q.text;
    EXPECT_EQ(m_boxes->fileQuestions().size(), 3u) << "the source dialog's cancel asks no file";
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(files.path()))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"first.vms", "second.vms"}));

    model().executor().spectrometer = nullptr;
    keepPicture(window, "capture_after_export");
}

} // namespace
} // namespace shippedcapture

// The configuration editor and the detector signature windows over a registry and a program
// folder of the test's own, the satellite groups and spectra from the registered reduction
// server: loading with defaults, the source and filter rules, what Update writes and refuses,
// the signature captured from a spectrum, saved with its history and shown with it.
#include "DataRed/interfaces/MirlReduce.h"
#include "capture/globals/GlobalDeclares.h"
#include "capture/globals/ProgramFolder.h"
#include "capture/globals/RegistryAccess.h"
#include "capture/globals/RunState.h"
#include "capture/panel/RegistryEditor.h"
#include "capture/panel/Signature.h"
#include "capture/panel/SignatureFile.h"
#include "capture/panel/XrayConf.h"
#include "capture/panel/tests/SpectrumDocument.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/testsupport/Shipped.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using capture::panel::frmRegistry;
using capture::panel::frmShowAllSig;
using capture::panel::frmSignature;
using paneltest::documentOf;
namespace SignatureFile = capture::panel::SignatureFile;

class PanelConfigurationTest : public ::testing::Test {
protected:
    PanelConfigurationTest() {
        testsupport::registerServers({"libMirlReduce.so"});
        GlobalDeclares::EnsureRegKey("SOFTWARE\\Norvane\\Veltro", "Configuration");
        capture::SetProgramFolder(m_dir.path());
    }
    ~PanelConfigurationTest() override { capture::SetProgramFolder({}); }

    std::vector<std::string> boxes() const {
        std::vector<std::string> texts;
        for (const ui::Question& q : m_boxes->questions())
            texts.push_back(q.text);
        return texts;
    }
    // The X-ray table with its defaults, its key made first as the callers do.
    static void initTable() {
        GlobalDeclares::EnsureRegKey(GlobalDeclares::ConfigurationKey, "XRays");
        XrayConf::InitSourceTable();
    }
    static std::string configuration(const char* name) {
        return capture::OpenMachineKey(GlobalDeclares::ConfigurationKey).Text(name);
    }
    static std::string xrays(const std::string& name) {
        return capture::OpenMachineKey(XrayConf::XRaysKey).Text(name);
    }
    static std::string driver(const char* name) {
        try {
            return capture::OpenMachineKey(frmRegistry::DriverKey).Text(name);
        } catch (const std::exception&) {
            return "(no key)";
        }
    }
    static void setDriver(const char* name, LONG value) {
        GlobalDeclares::SetRegSetting(frmRegistry::DriverKey, name, std::to_string(value));
    }
    // A document holding one spectrum of those counts.
    static std::vector<double> lastSeries(frmSignature& window) {
        return window.gCTL().SeriesList.back().YValues;
    }

    testsupport::ScopedRegistry m_registry;
    testsupport::TempDir m_dir;
    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

// --- the configuration editor ------------------------------------------------------------

TEST_F(PanelConfigurationTest, AFirstOpeningShowsTheDefaultsAndUpdateStoresThem) {
    frmRegistry editor;
    editor.Form_Load();
    EXPECT_EQ(editor.spathtxt.Text(), (m_dir.path() / "sig.txt").string());
    EXPECT_EQ(editor.cmbSourceElem.Text(), "Al") << "the default X-ray table was made";
    EXPECT_EQ(editor.txtRefEng.Text(), "1486.6");
    EXPECT_EQ(editor.cmbFilter.Text(), "Monochromator");
    EXPECT_EQ(editor.lblSatName.Caption(), "") << "a monochromator lists no satellites";
    EXPECT_EQ(editor.SelectedTab(), 1);
    EXPECT_TRUE(editor.FrameVisible(1));
    EXPECT_FALSE(editor.FrameVisible(0));
    EXPECT_EQ(editor.cmbSpotCont.ListIndex(), 1);
    EXPECT_EQ(editor.cmbSpecPw.ListIndex(), 0);
    editor.TabStrip1_Click(0);
    EXPECT_TRUE(editor.FrameVisible(0));
    EXPECT_FALSE(editor.FrameVisible(1));

    editor.Check1[1].SetValue(1);
    editor.cmdUpdate_Click();
    EXPECT_FALSE(editor.Loaded());
    EXPECT_EQ(configuration("Signaturefilepath"), (m_dir.path() / "sig.txt").string());
    EXPECT_EQ(configuration("Sig"), "1");
    EXPECT_EQ(configuration("HLin"), "0");
    EXPECT_EQ(configuration("ReferenceEnergy"), "1486.6");
    EXPECT_EQ(xrays("SourceType"), "Al");
    EXPECT_EQ(xrays("XRays"), "0");
    EXPECT_EQ(driver("SupplyType"), "0");
    EXPECT_EQ(driver("SupplyRange"), "1");
    EXPECT_EQ(boxes(), std::vector<std::string>{frmRegistry::RestartNeeded})
        << "the supply was read as type 0 range 0";

    // Nothing changed: no restart message.
    m_boxes = std::make_shared<ui::ScriptedMessageService>();
    ui::setService(m_boxes);
    editor.Form_Load();
    editor.cmdUpdate_Click();
    EXPECT_TRUE(boxes().empty());
}

TEST_F(PanelConfigurationTest, SourcesAndFiltersFollowTheirRules) {
    initTable();
    frmRegistry editor;
    editor.Form_Load();
    ASSERT_EQ(editor.cmbSourceElem.Text(), "Al");

    // Mg: the source energy changes and the satellites are listed.
    ASSERT_TRUE(editor.cmbSourceElem.SelectText("Mg"));
    EXPECT_EQ(editor.txtRefEng.Text(), "1253.6");
    EXPECT_EQ(editor.cmbFilter.Text(), "None");
    EXPECT_NE(editor.lblSatName.Caption(), "");

    // A monochromator is for aluminium only.
    editor.cmbFilter.SetListIndex(0);
    EXPECT_EQ(editor.cmbFilter.Text(), "None");
    // A foil with satellite constants shows the fractions.
    editor.cmbFilter.SetListIndex(2);
    EXPECT_EQ(editor.cmbFilter.Text(), "Foil");
    EXPECT_EQ(editor.txtFractNear.BackColor(), capture::panel::vbWindowBackground);

    // ISS has no satellite text: the list goes back to the stored source.
    ASSERT_TRUE(editor.cmbSourceElem.SelectText("ISS"));
    EXPECT_EQ(editor.cmbSourceElem.Text(), "Al");
    EXPECT_EQ(boxes(), (std::vector<std::string>{
                           frmRegistry::MonochromatorRefused,
                           "ISS not defined in source table.  Returning to Source = Al"}));

    // Changing the source changes the reference energy: Update asks for a restart.
    m_boxes = std::make_shared<ui::ScriptedMessageService>();
    ui::setService(m_boxes);
    setDriver("SupplyType", 2);
    setDriver("SupplyRange", 1);
    editor.Form_Load();
    EXPECT_EQ(editor.cmbSpecPw.ListIndex(), 2);
    ASSERT_TRUE(editor.cmbSourceElem.SelectText("Mg"));
    editor.cmdUpdate_Click();
    EXPECT_EQ(boxes(), std::vector<std::string>{frmRegistry::RestartNeeded});
    EXPECT_EQ(xrays("SourceType"), "Mg");
    EXPECT_EQ(xrays("XRays"), "3");
    EXPECT_EQ(driver("SupplyRange"), "1");
}

TEST_F(PanelConfigurationTest, ASourceTypeOfAnotherCaseSelectsNothing) {
    initTable();
    capture::OpenMachineKey(XrayConf::XRaysKey).WriteValue(com::Variant("al"), "SourceType");
    frmRegistry editor;
    editor.Form_Load();
    EXPECT_EQ(editor.cmbSourceElem.ListIndex(), -1);
}

TEST_F(PanelConfigurationTest, AWriteThatFailsHalfWayLeavesTheRegistryAsItWas) {
    initTable();
    GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, "Dither", "1");
    frmRegistry editor;
    editor.Form_Load();
    const auto state = [] {
        std::vector<std::string> values;
        for (const char* name : {"Signaturefilepath", "Dither", "HLin", "Sig", "ReferenceEnergy"})
            values.push_back(configuration(name));
        for (const char* name : {"SourceType", "SpotType", "XRays", "Al"})
            values.push_back(xrays(name));
        values.push_back(driver("SupplyType"));
        return values;
    };
    const std::vector<std::string> before = state();
    ASSERT_EQ(before[1], "1");
    ASSERT_EQ(before.back(), "(no key)");
    editor.Check1[0].SetValue(0);
    editor.Check1[1].SetValue(1);
    // The registry refuses a text holding a NUL: the fifth write fails after four were made.
    editor.txtRefEng.SetText(std::string("1486.6\0x", 8));
    editor.cmdUpdate_Click();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("The capture settings could not be written: ", 0), 0u) << boxes()[0];
    EXPECT_NE(boxes()[0].find("Nothing was updated."), std::string::npos) << boxes()[0];
    EXPECT_TRUE(editor.Loaded()) << "the editor stays open";
    EXPECT_EQ(state(), before) << "every value as it was, the missing ones missing";
}

TEST_F(PanelConfigurationTest, UpdateRefusesWhatCannotBeStoredAndWritesNothing) {
    initTable();
    frmRegistry editor;
    editor.Form_Load();
    const std::string before = xrays("Al");
    struct Case {
        std::string path, fraction;
        std::string message; // the start of the message
    };
    const fs::path folder = m_dir.path();
    for (const Case& c :
         {Case{"sig.txt", "1.0", "The signature file path \"sig.txt\" cannot"},
          Case{(folder / "missing" / "sig.txt").string(), "1.0", "The signature file path"},
          Case{folder.string() + "/", "1.0", "The signature file path"},
          Case{(folder / ".." / "sig.txt").string(), "1.0", "The signature file path"},
          Case{(folder / "sig.txt").string(), "half", "The near filter"}}) {
        m_boxes = std::make_shared<ui::ScriptedMessageService>();
        ui::setService(m_boxes);
        editor.spathtxt.SetText(c.path);
        editor.txtFractNear.SetText(c.fraction);
        editor.cmdUpdate_Click();
        ASSERT_EQ(boxes().size(), 1u) << c.path;
        EXPECT_EQ(boxes()[0].rfind(c.message, 0), 0u) << boxes()[0];
        EXPECT_TRUE(editor.Loaded()) << "the editor stays open";
        EXPECT_EQ(configuration("Signaturefilepath"), "") << c.path;
        EXPECT_EQ(xrays("Al"), before);
    }
}

// --- the signature ---------------------------------------------------------------------

TEST_F(PanelConfigurationTest, AFirstSignatureIsFlatAndStoredInTheProgramFolder) {
    frmSignature window;
    window.Form_Load();
    const fs::path path = m_dir.path() / "sig.txt";
    EXPECT_EQ(window.SigPath(), path.string());
    EXPECT_EQ(configuration("Signaturefilepath"), path.string());
    EXPECT_EQ(SignatureFile::Read(path), std::vector<double>(128, 1.0));
    ASSERT_EQ(window.gCTL().SeriesCount(), 1u);
    EXPECT_EQ(window.gCTL().SeriesList[0].Color, capture::panel::SignatureBlue);
    EXPECT_EQ(window.gCTL().SeriesList[0].YValues, std::vector<double>(128, 1.0));
    EXPECT_EQ(window.gCTL().SeriesList[0].XValues.front(), 1);
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.substr(0, 6), "1\r\n1\r\n");

    // The default over an existing file replaces it, without history.
    SignatureFile::CreateDefault(path);
    EXPECT_EQ(SignatureFile::HistoryCount(path), 0);
}

TEST_F(PanelConfigurationTest, ACaptureDividesTheMeanByEachChannel) {
    frmSignature window;
    window.Form_Load();
    // 100 points: values for lines 1 to 100, the value of line 100 repeated up to 128; a
    // channel without counts divides by 999999999.
    std::vector<int32_t> counts(100, 50);
    counts[10] = 25;
    counts[20] = 0;
    counts[99] = 100;
    const com::ComPtr<IDispatch> doc = documentOf(counts);
    window.SetDocumentSource([&] { return doc; });
    window.Capturebtn_Click();
    ASSERT_EQ(window.gCTL().SeriesCount(), 2u);
    EXPECT_EQ(window.gCTL().SeriesList[1].Color, capture::panel::SignatureRed);
    const std::vector<double> v = lastSeries(window);
    ASSERT_EQ(v.size(), 128u);
    const double sum = 97 * 50 + 25 + 0 + 100;
    EXPECT_DOUBLE_EQ(v[0], sum / (100 * 50.0));
    EXPECT_DOUBLE_EQ(v[10], sum / (100 * 25.0));
    EXPECT_DOUBLE_EQ(v[20], sum / 999999999.0);
    EXPECT_DOUBLE_EQ(v[99], sum / (100 * 100.0));
    EXPECT_DOUBLE_EQ(v[127], v[99]);

    // Equal counts give 1 everywhere.
    const com::ComPtr<IDispatch> flat = documentOf(std::vector<int32_t>(128, 7));
    window.SetDocumentSource([&] { return flat; });
    window.Capturebtn_Click();
    EXPECT_EQ(lastSeries(window), std::vector<double>(128, 1.0));
}

TEST_F(PanelConfigurationTest, ACaptureAsksForLongSpectraAndRefusesEmptyDocuments) {
    frmSignature window;
    window.Form_Load();
    window.Capturebtn_Click(); // no viewer: nothing
    const com::ComPtr<IDispatch> empty = documentOf({});
    window.SetDocumentSource([&] { return empty; });
    window.Capturebtn_Click();
    const com::ComPtr<IDispatch> long200 = documentOf(std::vector<int32_t>(200, 3));
    window.SetDocumentSource([&] { return long200; });
    m_boxes->push(ui::Answer::No);
    window.Capturebtn_Click();
    EXPECT_EQ(window.gCTL().SeriesCount(), 1u) << "No leaves the chart";
    m_boxes->push(ui::Answer::Yes);
    window.Capturebtn_Click();
    EXPECT_EQ(window.gCTL().SeriesCount(), 2u);
    EXPECT_EQ(boxes(),
              (std::vector<std::string>{frmSignature::NoSpectrum, frmSignature::LongSpectrum,
                                        frmSignature::LongSpectrum}));
    EXPECT_EQ(m_boxes->questions()[1].buttons, ui::Buttons::YesNo);
    EXPECT_EQ(m_boxes->questions()[1].icon, ui::Icon::Question);
}

TEST_F(PanelConfigurationTest, SavesKeepAHistoryThatTheHistoryWindowShows) {
    frmSignature window;
    window.Form_Load();
    const fs::path path = m_dir.path() / "sig.txt";
    const com::ComPtr<IDispatch> doc = documentOf(std::vector<int32_t>{1, 2, 4});
    window.SetDocumentSource([&] { return doc; });
    window.Capturebtn_Click();
    window.SaveBtn_Click();
    window.SaveBtn_Click();
    EXPECT_EQ(boxes(), (std::vector<std::string>{frmSignature::Saved, frmSignature::Saved}));
    EXPECT_EQ(SignatureFile::HistoryCount(path), 2);
    EXPECT_EQ(SignatureFile::Read(SignatureFile::HistoryPath(path, 1)),
              std::vector<double>(128, 1));
    const std::vector<double> saved = SignatureFile::Read(path);
    ASSERT_EQ(saved.size(), 128u);
    EXPECT_NEAR(saved[0], 7.0 / 3, 1e-13) << "15 significant digits";
    EXPECT_NEAR(saved[2], 7.0 / 12, 1e-13);
    EXPECT_EQ(SignatureFile::Read(SignatureFile::HistoryPath(path, 2)), saved);

    frmShowAllSig history;
    history.Form_Load();
    ASSERT_EQ(history.Chart().SeriesCount(), 3u);
    ASSERT_EQ(history.Legend().size(), 3u);
    EXPECT_EQ(history.Legend()[0], "Current");
    EXPECT_FALSE(history.Legend()[1].empty());
    EXPECT_EQ(history.Chart().SeriesList[1].YValues, std::vector<double>(128, 1));
    EXPECT_NE(history.Chart().SeriesList[1].Color, history.Chart().SeriesList[2].Color);

    // History file 1 gone: no history at all, and the next save fills number 1 again.
    fs::remove(SignatureFile::HistoryPath(path, 1));
    history.Form_Load();
    EXPECT_EQ(history.Chart().SeriesCount(), 1u);
    window.SaveBtn_Click();
    EXPECT_EQ(SignatureFile::Read(SignatureFile::HistoryPath(path, 1)), saved);
}

TEST_F(PanelConfigurationTest, AFailedSaveSaysSoAndKeepsTheCurrentSignature) {
    frmSignature window;
    window.Form_Load();
    const fs::path path = m_dir.path() / "sig.txt";
    const std::vector<double> current = SignatureFile::Read(path);
    const com::ComPtr<IDispatch> doc = documentOf(std::vector<int32_t>{1, 2, 4});
    window.SetDocumentSource([&] { return doc; });
    window.Capturebtn_Click();

    // The new file cannot be made: a folder stands in its way.
    fs::create_directory(fs::path(path.string() + ".new"));
    window.SaveBtn_Click();
    EXPECT_EQ(SignatureFile::Read(path), current);
    EXPECT_EQ(SignatureFile::HistoryCount(path), 0);
    fs::remove(fs::path(path.string() + ".new"));

    // Paths from the registry that are not plain files in an existing folder are not touched.
    const fs::path elsewhere = m_dir.path() / "elsewhere.txt";
    std::ofstream(elsewhere) << "precious\n";
    const fs::path link = m_dir.path() / "link.txt";
    fs::create_symlink(elsewhere, link);
    for (const std::string& stored : {std::string("relative/sig.txt"), m_dir.path().string(),
                                      link.string(), (m_dir.path() / "no" / "sig.txt").string()}) {
        GlobalDeclares::SetRegSetting(GlobalDeclares::ConfigurationKey, "Signaturefilepath",
                                      stored);
        window.SaveBtn_Click();
    }
    EXPECT_TRUE(fs::is_symlink(link));
    std::ifstream in(elsewhere);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "precious");
    const std::vector<std::string> texts = boxes();
    ASSERT_EQ(texts.size(), 5u);
    for (const std::string& message : texts) {
        EXPECT_NE(message.find("The current signature is kept."), std::string::npos) << message;
        EXPECT_EQ(message.find(frmSignature::Saved), std::string::npos);
    }
}

TEST(SignatureFileTest, NumbersAreWrittenInvariantAndReadBack) {
    EXPECT_EQ(SignatureFile::NumberText(1), "1");
    EXPECT_EQ(SignatureFile::NumberText(2.5), "2.5");
    EXPECT_EQ(SignatureFile::NumberText(1e-05), "1E-05");
    EXPECT_EQ(SignatureFile::NumberText(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(SignatureFile::PathRefusal("/tmp/x/../sig.txt"), "it goes up a folder (..)");
}

// The signature windows read what the registry names: a value that is no finite number ends the
// points, and a path that is no plain file (a FIFO nobody writes) gives none without waiting.
TEST(SignatureFileTest, ReadingStopsAtWhatIsNoFiniteNumberAndNeverWaitsOnAFifo) {
    const testsupport::TempDir folder;
    const fs::path file = folder.path() / "sig.txt";
    std::ofstream(file, std::ios::binary) << "1.5\r\n-2\r\n3\r\nnan\r\n4\r\n";
    EXPECT_EQ(SignatureFile::Read(file), (std::vector<double>{1.5, -2, 3}));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "1\r\ninf\r\n";
    EXPECT_EQ(SignatureFile::Read(file), std::vector<double>{1});
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(SignatureFile::Read(fifo).empty());
}

} // namespace

// What the pane tests share: a recorder standing in for a pane's widgets, a scripted message
// service that fails the test on a box it did not expect, and the generated sample project
// database with descriptions, operators and comments added, scanned into an index, with the
// summaries MdbEdit gives for its items.
#pragma once

#include "dbeditor/panes/PaneView.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Error.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/browse/SampleDatabase.h"
#include "serialize/edit/MdbEdit.h"
#include "serialize/index/IndexFriends.h"
#include "serialize/index/tests/ScanDatabase.h"
#include "serialize/schema/TemplateDatabase.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace panestest {

// What the rules showed, and the log of the events the test's recorders got.
class RecordingView : public panes::PaneView {
public:
    void setText(std::string_view control, const std::string& text) override {
        texts[std::string(control)] = text;
    }
    void selectAll(std::string_view box) override { selected.insert(std::string(box)); }
    void setEnabled(std::string_view control, bool on) override {
        enabled[std::string(control)] = on;
    }
    void setFocus(std::string_view box) override { focused = box; }
    void showFrame(bool visible) override {
        frameVisible = visible;
        log.push_back(visible ? "frame shown" : "frame hidden");
    }

    bool isEnabled(const std::string& control) const {
        const auto found = enabled.find(control);
        return found == enabled.end() || found->second; // a control starts enabled
    }

    std::map<std::string, std::string> texts;
    std::set<std::string> selected;
    std::map<std::string, bool> enabled;
    std::string focused;
    bool frameVisible = true;
    std::vector<std::string> log;
};

class WithBoxes {
protected:
    WithBoxes() : m_scope(boxes) {}
    ~WithBoxes() {
        for (const auto& q : boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
    }

    std::shared_ptr<ui::ScriptedMessageService> boxes =
        std::make_shared<ui::ScriptedMessageService>();

private:
    ui::ScopedService m_scope;
};

// Raw documents: 1 Polymer/Survey (raw spectra 1, 2; analysis 1 "Peak fit" with spectrum 1),
// 2 Steel/Run 1 (raw spectra 3 to 8; analyses 2 "Fit A" with spectra 2, 3, and 3 "Depth").
class SampleProject : public indextest::ScanDatabase {
public:
    SampleProject() {
        browse::writeSampleDatabase(
            (testsupport::binDir() / serialize::schema::TemplateDatabase::fileName).string(),
            m_sample);
        describe();
        com::check(m_index->ScanFile(com::Bstr(m_sample).get()));
        com::Bstr path(m_sample);
        BSTR p = path.get();
        com::check(m_edit->Initialize(&p));
    }

    com::ComPtr<_MdbRawDataUnit> rawUnit(LONG docId) const {
        com::ComPtr<_MdbRawDataUnit> unit;
        com::check(m_index->LookupRawDatasetUnitById(docId, unit.put()));
        return unit;
    }
    com::ComPtr<_MdbDatesetUnit> analysisUnit(LONG docId) const {
        com::ComPtr<_MdbDatesetUnit> unit;
        com::check(m_index->LookupDatasetUnitById(docId, unit.put()));
        return unit;
    }
    com::ComPtr<_MdbSpectrumDataset> rawSpectrum(LONG id) const {
        com::ComPtr<_MdbSpectrumDataset> sp;
        com::check(m_index->LookupRawSpectrumById(id, sp.put()));
        return sp;
    }
    com::ComPtr<_MdbSpectrumDataset> analysisSpectrum(LONG id) const {
        com::ComPtr<_MdbSpectrumDataset> sp;
        com::check(m_index->LookupDocSpectrumById(id, sp.put()));
        return sp;
    }

    std::string projectSummary(const std::string& project) const {
        com::Bstr summary;
        com::check(m_edit->ProjectSummary(com::Bstr(project).get(), &summary));
        return summary.str();
    }
    std::string experimentSummary(LONG docId) const {
        com::Bstr summary;
        com::check(m_edit->ExperimentSummary(docId, &summary));
        return summary.str();
    }
    com::ComPtr<_MRSInfo> mrsInfo(LONG docId) const {
        com::ComPtr<_MRSInfo> info;
        com::check(m_edit->MRSSummary(docId, info.put()));
        return info;
    }
    com::ComPtr<_AnalysisInfo> analysisInfo(_MdbDatesetUnit* du) const {
        com::ComPtr<_AnalysisInfo> info;
        com::check(m_edit->AnalysisSummary(&du, info.put()));
        return info;
    }
    com::ComPtr<_SpectrumInfo> spectrumInfo(_MdbSpectrumDataset* sp) const {
        com::ComPtr<_SpectrumInfo> info;
        com::check(m_edit->SpectrumSummary(&sp, info.put()));
        return info;
    }
    // The date of every raw document of the sample.
    static constexpr double sampleDate = 45000.25;

    // A statement run on the sample database.
    void execute(const std::string& sql) const {
        const auto sample = dao::DBEngine::instance().OpenDatabase(m_sample);
        sample->Execute(sql);
        sample->Close();
    }

private:
    // Descriptions, operators and comments the sample leaves out.
    void describe() const {
        const auto sample = dao::DBEngine::instance().OpenDatabase(m_sample);
        sample->Execute("UPDATE RawtblDoc SET DocDesc = 'Polymer survey' WHERE DocID = 1");
        sample->Execute("UPDATE RawDataSets SET [user] = 'Ann', comment = 'first' WHERE DocID = 1");
        sample->Execute("UPDATE tblDoc SET DocDesc = 'Fitted' WHERE DocID = 1");
        sample->Execute("UPDATE DataSets SET [user] = 'Bob', comment = 'fit' WHERE DocID = 1");
    }

    testsupport::TempDir m_folder;
    std::string m_sample = (m_folder.path() / "Sample.mdb").string();
    com::ComPtr<_MdbIndex> m_index = serialize::index::newMdbIndex();
    com::ComPtr<_MdbEdit> m_edit{com::ComObject<MdbEdit>::create().get()};
};

} // namespace panestest

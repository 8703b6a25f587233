// What the editor tests share: the browser tests' fixture (offscreen windows, a private registry
// and workgroup, scripted boxes that fail the test on any box not expected), the sample project
// database, the editor window on it with the tests' own panes, and the records of the edit
// control's notifications.
#pragma once

#include "FakePanes.h"
#include "dbeditor/EditNames.h"
#include "serialize/browse/NodeMapperKey.h"
#include "serialize/browse/tests/BrowseFixture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace editortest {

using browsetest::textOf;

// Puts an editor window with the fake panes on a sample database and gives the tests short ways to
// act on it and to read it back. The constructor installs the fakes, and openSample then creates,
// loads and shows the window and starts recording its notifications. The selection, tree and pane
// helpers go through that window and may be called only after openSample; value needs just the
// path in sample.
inline com::ComPtr<_TNodeMapperKey> key(KBrowseLevel level, const std::string& text) {
    return TNodeMapperKey::make(level, text);
}

inline std::string idOf(_TNodeMapperKey* k) {
    return k ? com::getProperty(k, "ID").toString() : std::string("none");
}

class EditorFixture : public browsetest::BrowseFixture {
protected:
    // Done in the constructor, which runs before SetUp, so the creators are in place when a window
    // makes its panes.
    EditorFixture() { fakepanes::installFakePanes(); }
    // The override is not part of the fixture object, so it has to be taken back here or it would
    // reach the next test.
    ~EditorFixture() override { dbeditor::overrideHostCommandLine(std::nullopt); }

    // The window on the sample database, shown, and listening to its edit control.
    void openSample() {
        sample = writeSample("Sample.mdb");
        window = std::make_unique<dbeditor::EditNames>();
        // The database has to be named before Load, which opens it.
        window->SetDefaultDb(sample);
        window->Load();
        window->show();
        auto sink = com::EventSink::create(__MdbEditControl::info());
        // Makes one line per change, such as "3 deleted 3" for analysis 3. The sink is connected
        // after Load, so nothing from the first loading is recorded.
        sink->on("notifyChanged", [this](com::EventArgs& args) {
            const com::Variant change = args[0];
            notifications.push_back(com::getProperty(change.pdispVal, "BrowseLevel").toString() +
                                    (com::getProperty(change.pdispVal, "IsDeletion").toBool()
                                         ? " deleted "
                                         : " changed ") +
                                    com::getProperty(change.pdispVal, "identifier").toString());
        });
        m_connection = sink->advise(window->editControl().unknown());
    }

    void select(KBrowseLevel level, const std::string& text) {
        window->SelectNodeFromKey(key(level, text).get());
    }
    // The selected node's text and key; "none".
    std::string selected() const {
        const auto node = window->tree().treeView().selectedNode();
        // Node text, a blank and the key's ID, for instance "Fit A 3:2".
        return node ? textOf(node.get()) + " " + idOf(window->GetCurrentNodeMapperKey().get())
                    : std::string("none");
    }
    std::vector<std::string> tree() const {
        return browsetest::treeLines(window->tree().treeView());
    }
    bool treeHas(const std::string& line) const {
        const auto lines = tree();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    fakepanes::FakeProjectPane& projectPane() const {
        return fake<fakepanes::FakeProjectPane, _projectPane>(dbeditor::PaneKind::project);
    }
    fakepanes::FakeExperimentPane& experimentPane() const {
        return fake<fakepanes::FakeExperimentPane, _experimentPane>(dbeditor::PaneKind::experiment);
    }
    fakepanes::FakeRawMRSPane& rawPane() const {
        return fake<fakepanes::FakeRawMRSPane, _rawMRSPane>(dbeditor::PaneKind::rawMRS);
    }
    fakepanes::FakeAnalysisPane& analysisPane() const {
        return fake<fakepanes::FakeAnalysisPane, _analysisPane>(dbeditor::PaneKind::analysis);
    }
    fakepanes::FakeSpectrumPane& spectrumPane() const {
        return fake<fakepanes::FakeSpectrumPane, _spectrumPane>(dbeditor::PaneKind::spectrum);
    }
    fakepanes::PaneState& state(dbeditor::PaneKind kind) const {
        switch (kind) {
        case dbeditor::PaneKind::experiment:
            return experimentPane();
        case dbeditor::PaneKind::project:
            return projectPane();
        case dbeditor::PaneKind::rawMRS:
            return rawPane();
        case dbeditor::PaneKind::analysis:
            return analysisPane();
        case dbeditor::PaneKind::spectrum:
            break;
        }
        return spectrumPane();
    }
    // The panes shown, in list order.
    std::vector<std::string> shownPanes() const {
        // isVisible is true only while the parents are shown too, so before the window's show()
        // this list would be empty.
        std::vector<std::string> shown;
        for (const auto kind : dbeditor::paneKinds)
            if (const auto* site = window->editControl().paneSite(kind);
                site->widget()->isVisible())
                shown.push_back(site->name());
        return shown;
    }

    // The first field of the first row of a query on the sample database.
    std::string value(const std::string& sql) const {
        // Opens the file anew for each query, so the answer is what has been stored and not what
        // the window holds.
        const auto database = dao::DBEngine::instance().OpenDatabase(sample);
        const auto rs = database->OpenRecordset(sql, dao::dbOpenSnapshot);
        return rs->Eof() ? std::string("no row") : rs->Fields()(0)->Value().toString();
    }

    std::string sample;
    std::unique_ptr<dbeditor::EditNames> window;
    std::vector<std::string> notifications;

private:
    // The downcast is right only while the creator installed for this kind makes exactly Fake. The
    // local pointer gives up its reference on return, so the result is good only as long as the
    // site keeps its pane.
    template <typename Fake, typename I> Fake& fake(dbeditor::PaneKind kind) const {
        const auto pane = window->editControl().paneSite(kind)->query<I>();
        return *static_cast<Fake*>(pane.get());
    }

    // Declared last and therefore destroyed first, while the window and the list that the sink
    // writes to still exist.
    com::Connection m_connection;
};

} // namespace editortest

// TVezoOpenDlg: the viewer's open dialog, a file dialog with the project tree window at its
// right: for a project database the tree of its projects, experiments and data units, in which the
// user picks the unit to open; for a DOS-era data file its header lines. Browsing never writes to
// a database: the tree shows a consistent copy of the file. The choice (DocSpec) belongs to the
// file it was made in: it is cleared when another file is selected, and the dialog closes on a
// database only with a unit of that database chosen.
#pragma once

#include "platform/com/ComPtr.h"

#include <QFileDialog>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct IUnknown;
struct IDispatch;

namespace profile {

class TSnapshotFolder;
class TTreeSubForm;

class TVezoOpenDlg : public QObject {
public:
    struct TDocSpec {
        std::string ProjectName;
        std::string ExperimentName;
        bool IsRaw = false;
        long DocumentId = 0;
        com::ComPtr<IUnknown> UnitRef;
        std::string Database; // the file the unit was picked in
    };

    // The inner file dialog: its confirmation asks the outer dialog.
    class TApOpenDialog : public QFileDialog {
    public:
        explicit TApOpenDialog(TVezoOpenDlg& owner);
        void accept() override;

    private:
        TVezoOpenDlg& m_owner;
    };

    static constexpr const char* Filter =
        "Tarnix data (*.mdb)|*.mdb|Ravude Mrs File (*.mrs;*.reg)|*.mrs;*.reg|Ravude depth profile "
        "(*.dpr)|*.dpr|";

    explicit TVezoOpenDlg(QWidget* owner = nullptr);
    ~TVezoOpenDlg() override;

    // Runs the dialog modally: true when the user confirmed a file.
    bool Execute();

    std::string FileName() const;
    void SetFileName(const std::string& path);
    int FilterIndex() const;
    void SetFilterIndex(int index);
    void SetInitialDir(const std::string& folder);

    TDocSpec DocSpec;
    TTreeSubForm& TreeForm() const { return *FTreeForm; }
    TApOpenDialog& Dialog() const { return *FDialog; }
    int CurFilterIndex() const { return FCurFilterIndex; }

    // The inner dialog's events, as the dialog pack reports them.
    void DoTypeChange();
    void DoSelectionChange();
    void DoFolderChange();
    bool DoCanClose();
    void DoRawNodeClicked(IDispatch* unit, const std::string& database);
    void DoDredNodeClicked(IDispatch* unit, const std::string& database);
    void ShowPanelForFilter();
    void LoadTree();
    void PreviewTextFile();

private:
    void chooseUnit(IDispatch* unit, const std::string& shownDatabase, bool raw);

    int FCurFilterIndex = 1;
    std::string FPreviewedFile;
    std::unique_ptr<TSnapshotFolder> m_snapshots;
    std::map<std::string, std::string> m_originals; // copy shown -> the file it was taken of
    TTreeSubForm* FTreeForm;
    TApOpenDialog* FDialog;
    std::string m_fileName;
};

} // namespace profile

// TLineNameForm ("XPS Line Assignment Dialog"): asks for the XPS line of every peak of a
// composition group whose line is not known yet, one free-text row per peak, checks each text
// against the Scofield table and writes the result into the peaks and their group: a known line is
// assigned (index, cross-section, "XPSLine"), another text is kept as the "XPSLine" text, and
// "Use as label" makes the texts the peaks' display names. Shows nothing when every peak has a
// known line.
#pragma once

#include "DataRed/interfaces/MirlReduce.h"
#include "Scofield/Lookup.h"
#include "platform/com/ComPtr.h"

#include <QDialog>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace profile {

class TLineNameForm : public QDialog {
public:
    struct PkInfo {
        std::string RowText; // "%s peak at %.1lf"
        com::ComPtr<IPeak> PeakRef;
    };
    struct PkGlob {
        const PkInfo* InfoRef = nullptr;
        QLabel* RowLabel = nullptr;
        QLineEdit* RowEdit = nullptr;
    };

    TLineNameForm(QWidget* owner, const scofield::TScofLookup* lookup, ICompositionGroup* group);
    ~TLineNameForm() override;

    // 1 at once without showing anything when no peak lacks a line; otherwise the modal result
    // (1 after a successful OK, 2 after "Use as label" or the close box).
    int Execute();

    int CollectUnnamedPeaks();
    void LayoutRows();
    bool ApplyNames();
    void UseAsLabels();
    void OKBtnClick();
    void OverrideBtnClick();

    const std::vector<PkInfo>& Infos() const { return FPkInfos; }
    const std::vector<PkGlob>& Rows() const { return FPkGlobs; }
    // How often the warning sound was played.
    int Warnings() const { return m_warnings; }

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CheckPeak(const com::ComPtr<IPeak>& peak);
    void ClearRows();
    void FormCloseQuery();
    void warn();

    std::vector<PkInfo> FPkInfos;
    std::vector<PkGlob> FPkGlobs;
    const scofield::TScofLookup* FLookup;
    com::ComPtr<ICompositionGroup> FGroup;
    QFrame* Bevel1;
    QLabel* lblMsg;
    QPushButton* OKBtn;
    QPushButton* OverrideBtn;
    int m_warnings = 0;
    bool m_closing = false;
};

} // namespace profile

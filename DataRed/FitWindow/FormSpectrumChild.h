// TFormSpectrumChild: the modal window in which a user fits peaks to one region of a spectrum by
// hand. The dataset's interactive fit creates it, attaches the chart of the region, begins peak
// editing over the fit range, optionally hands it a group's peaks, shows it modally and, after
// "&Save", takes the peaks of its engine peak list. The rules live in TFitSession; this form shows
// them (chart, peak boxes, table) and forwards the user's actions.
#pragma once

#include "DataRed/FitWindow/FitSession.h"
#include "DataRed/FitWindow/QtFitDialogs.h"

#include <QDialog>
#include <QPoint>
#include <map>
#include <memory>
#include <optional>
#include <span>

class PeakWindow;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableWidget;
class QWidget;
class TSpecWndX;

class TFormSpectrumChild : public QDialog {
    Q_OBJECT
public:
    TFormSpectrumChild();
    ~TFormSpectrumChild() override;

    // The opener's steps, in order.
    void AttachChart(TSpecWndX* chart); // the form becomes the chart's parent and owner
    bool BeginPeakEdit(int32_t first, int32_t last, std::optional<std::span<const int32_t>> bck);
    void ShowPeakTable();
    PKFIT::Peak* AddFitPeak(std::unique_ptr<PKFIT::Peak> peak);

    TSpecWndX* Chart() const { return m_chart; }
    TFitSession& Session() { return m_session; }
    PKFIT::TPeakList* FPklist() const { return m_session.PeakList(); }
    // The box of a peak; null when it has none.
    PeakWindow* BoxOf(const PKFIT::Peak* peak) const;
    // The dialogs the window opens; tests may put their own in place.
    void SetDialogs(TFitDialogs* dialogs);

    // The handlers, callable as the controls call them.
    void ButtonFitClick();
    void RBEditModeClick();
    // The table's cell choice (row and column of the string grid; row 0 is the header).
    void StringGridPkTableSelectCell(int column, int row);
    void ListBoxCnsClick();
    void ListBoxCnsChange();
    void InputEditorExit();

    // Controls, by their names.
    QSplitter* Splitter1;
    QWidget* PanelPkTable;
    QTableWidget* StringGridPkTable;
    QListWidget* ListBoxCns;
    QLineEdit* InputEditor;
    QPushButton* ButtonFit;
    QPushButton* BtnSaveFit;
    QPushButton* ButtonCancelTable;
    QRadioButton* RBEditMode;
    QRadioButton* RBDisplayMode;
    QLabel* HintBox;
    QLabel* ImgLock;
    QLabel* ImgUnlock;
    QLabel* ImgConstrain;
    QLabel* ImgChain;
    QWidget* PageControl1;
    QWidget* TabSheetEditPk;
    QLabel* LabelPanel2;
    QPlainTextEdit* Memo2;
    QPushButton* ButtonEditPanelCancel;
    QMenu* PopupPkWnd;
    QAction* TMINamePk;
    QAction* TMIDeletePk;
    QMenu* PkTablePopup;
    QAction* DeleteRow1;
    QAction* Deleteallpeaks1;
    // The "Constrain all ..." items by parameter code 1 to 5 (their tags).
    std::map<int, QAction*> ConstrainAllItems;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTablePanel();
    void BuildInstructions();
    void BuildMenus();
    void AddShortcutMenu(const char* name, const char* title, const char* suffix, int code);
    QPixmap StateImage(const QString& text) const;
    // The picture a state cell is drawn as: ImgLock, ImgConstrain or ImgUnlock.
    QPixmap StatePicture(const QString& stateText) const;

    void Sync(const TFitChange& change);
    void SyncBoxes(const TFitChange& change);
    void SyncTable();
    void SyncControls();
    PeakWindow* CreateBox(PKFIT::Peak* peak);
    void PlaceBox(PeakWindow* box);
    void PlaceAllBoxes();

    void PlotMouseDown(Qt::MouseButton button, int x, int y);
    void BoxPosChanging(PeakWindow* box, QRect& proposed);
    void BoxMovedOrResized(PeakWindow* box);
    void FocusTableIfEditing();
    void PkTablePopupPopup();
    void DeleteRowClick();
    void DeleteAllPeaksClick();
    void HideListBox();
    // Every hint of the window's controls goes to HintBox; an empty one leaves it as it is.
    void ShowHint(const QString& hint);

    TQtFitDialogs m_qtDialogs;
    TFitSession m_session;
    TSpecWndX* m_chart = nullptr;
    std::map<const PKFIT::Peak*, PeakWindow*> m_boxes;
    bool m_updating = false;
    QPoint m_lastRightClick;
    PeakWindow* m_popupBox = nullptr;
    PKFIT::Peak* m_deleteRowPeak = nullptr;
    int m_deleteRow = -1;
    // The cell of the state list and of the cell editor (grid row, 0 = header).
    int m_listRow = -1;
    int m_listColumn = -1;
    bool m_listActive = false;
    int m_editRow = -1;
    int m_editColumn = -1;
    QString m_editOriginal;
    bool m_editActive = false;
    std::string m_shownHint;
};

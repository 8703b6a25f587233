// EditNames, the editor window ("Edit Names and Descriptions"): the project tree of one project
// database (PrjBrowse2) beside the edit control (MdbEditControl). Turns clicks in the tree into
// page activations, refreshes and re-selects the tree after every change the edit control
// reports, and keeps the key of the node selected last for the caller (MdbEditInvoker).
#pragma once

#include "dbeditor/MdbEditControl.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EventSink.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/Form.h"
#include "platform/ui/CommonDialog.h"
#include "serialize/browse/PrjBrowse2.h"

#include <QDialog>
#include <QRegularExpression>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QSplitter;

namespace dbeditor {

// The command line of the hosting process, which replaces the database to edit when it is not
// empty; a given text instead of the process's own (for tests), none to go back to it.
void overrideHostCommandLine(std::optional<std::string> commandLine);
std::string hostCommandLine();

class EditNames : public forms::Form<QDialog> {
public:
    explicit EditNames(QWidget* parent = nullptr);
    ~EditNames() override;

    // Public members.
    void SetDefaultDb(const std::string& path);
    void SelectNodeFromKey(_TNodeMapperKey* key);
    com::ComPtr<_TNodeMapperKey> GetCurrentNodeMapperKey();
    const com::ComPtr<_TNodeMapperKey>& NodeMapperKey() const { return m_nodeMapperKey; }

    // The load: finds the database, shows it in the tree and attaches an editor object. Errors of
    // the tree (a database that cannot be scanned) reach the caller.
    void Load();

    // The children, for the invoker and tests.
    PrjBrowse2& tree() const { return *m_tree; }
    MdbEditControl& editControl() const { return *m_editControl; }
    QPushButton& quitButton() const { return *m_quit; }

protected:
    // Closing the window hides the edit control's pane, which asks about unsaved input.
    bool Unload() override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeChildren();
    void listenToChildren();
    std::string FindDatabase();
    void RememberNode(IDispatch* node);
    void LabelNodeClicked(IDispatch* theNode);
    void ActivateLabelPage();
    void notifyChanged(_TPrjBrowseChangeNotification* change);
    com::ComPtr<IDispatch> currentNode() const;

    QSplitter* m_splitter;
    QWidget* m_leftPane;
    QWidget* m_rightPane;
    forms::ControlHost m_host;
    com::ComPtr<forms::ControlObject<PrjBrowse2>> m_tree;
    forms::ControlSite& m_treeSite;
    com::ComPtr<forms::ControlObject<MdbEditControl>> m_editControl;
    forms::ControlSite& m_editSite;
    QPushButton* m_quit;
    ui::CommonDialog m_dlgOpen;
    std::vector<com::Connection> m_connections;

    std::string m_defaultDb;
    com::ComPtr<_MdbEdit> m_editor;
    com::ComPtr<IDispatch> m_rememberedNode;
    com::ComPtr<_TNodeMapperKey> m_nodeMapperKey;
    QRegularExpression m_projectPattern;
    QRegularExpression m_experimentPattern;
};

} // namespace dbeditor

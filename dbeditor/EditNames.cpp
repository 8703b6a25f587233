/*
 * Joins the project tree on the left of the window to the edit control on the right. Load settles
 * on a database file, gives it to the tree and then attaches an editor object to the edit control.
 * A click in the tree is remembered as a node and its key, then turned into the activation of a
 * matching page. A change reported by the edit control comes back through notifyChanged, which
 * refreshes the tree, selects a node by the remembered key and activates the label page again.
 * Both directions share m_rememberedNode and m_nodeMapperKey, so these must be current before a
 * change arrives.
 */
#include "dbeditor/EditNames.h"

#include "platform/com/Bstr.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/Variant.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "serialize/browse/NodeMapperKey.h"
#include "serialize/edit/MdbEdit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStringList>
#include <cstdlib>
#include <filesystem>

namespace dbeditor {

namespace {

// Places as designed (twips).
constexpr forms::TwipsRect windowBounds{0, 0, 12555, 7230};
constexpr forms::TwipsRect splitterBounds{0, 0, 12555, 6375};
// Measured up to the start of the right pane, so it includes the splitter's handle; placeChildren
// takes the handle off again.
constexpr double leftPaneWidth = 6240;
constexpr double paneMargin = 24;
// Lies below the splitter, which ends at 6375, and inside the window: 6600 + 495 = 7095 of 7230.
constexpr forms::TwipsRect quitBounds{10200, 6600, 1935, 495};

// Returned by reference, so overrideHostCommandLine writes the same object that hostCommandLine
// reads. None and an empty text differ: an empty text still replaces the process's own arguments.
std::optional<std::string>& commandLineOverride() {
    static std::optional<std::string> text;
    return text;
}

bool isFile(const std::string& path) {
    // The overload with an error code does not throw for a path that cannot be examined; such a
    // path, like a directory, simply counts as no file.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

com::ComPtr<INode> asNode(IDispatch* node) {
    return node ? com::ComPtr<IDispatch>(node).query<INode>() : com::ComPtr<INode>();
}

std::string nodeText(INode& node) {
    com::Bstr text;
    com::check(node.get_Text(&text));
    return text.str();
}

// A tag that is a number, or a text that reads as one.
bool isNumericTag(INode& node) {
    com::Variant tag;
    com::check(node.get_Tag(&tag));
    switch (tag.vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_UI1:
    case VT_CY:
        return true;
    case VT_BSTR: {
        const std::string text = tag.toString();
        char* end = nullptr;
        // The whole text must be used up by the number: "12" and "1.5" count, "12a" stops at the
        // "a" and does not. The test for empty text is needed because there the end pointer also
        // stands on the terminator.
        std::strtod(text.c_str(), &end);
        return !text.empty() && end && *end == '\0';
    }
    default:
        return false;
    }
}

// The first node on the path of first children from node whose tag is numeric; none.
com::ComPtr<INode> dataNodeBelow(com::ComPtr<INode> node) {
    // The starting node is tested too, so a node with a numeric tag is returned itself. Only first
    // children are followed, never siblings, and a node without a child ends the loop with none.
    while (node && !isNumericTag(*node)) {
        com::ComPtr<INode> child;
        com::check(node->get_Child(child.put()));
        node = child;
    }
    return node;
}

// The one captured group of the pattern in text; none when it does not match.
std::optional<std::string> capture(const QRegularExpression& pattern, const std::string& text) {
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
    // At least one character must follow the colon: "Project:Demo" gives "Demo", while "Project:"
    // alone gives none. Blanks around the name are kept, so a caller that needs the bare name
    // trims it.
    if (!match.hasMatch() || pattern.captureCount() != 1)
        return std::nullopt;
    return match.captured(1).toStdString();
}

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

// The pointer is borrowed from the variant without a reference of its own; the variant must
// outlive its use. Any other variant type gives null.
IDispatch* dispatchArgument(const com::Variant& value) {
    return value.vt == VT_DISPATCH ? value.pdispVal : nullptr;
}

// Activates the page of a data node with the node's object.
template <typename Unit>
void activateDataPage(_MdbEditControl& control,
                      HRESULT (_MdbEditControl::*activate)(IDispatch**, Unit**), IDispatch* node,
                      IDispatch* object) {
    com::ObjectArgument<IDispatch> theNode(node);
    // Without an object the page is still activated, with an empty unit.
    const auto unit = object ? com::ComPtr<IDispatch>(object).query<Unit>() : com::ComPtr<Unit>();
    com::ObjectArgument<Unit> req(unit.get());
    com::check((control.*activate)(theNode.ref(), req.ref()));
}

} // namespace

void overrideHostCommandLine(std::optional<std::string> commandLine) {
    commandLineOverride() = std::move(commandLine);
}

// The arguments after the program's name, as one text.
std::string hostCommandLine() {
    if (commandLineOverride())
        return *commandLineOverride();
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    // Joining with blanks restores a path that was split at single blanks because it was given
    // without quotes.
    return arguments.join(' ').toStdString();
}

// Members are initialised in the order of their declaration in the header, and the initialisers
// depend on it: the panes need the splitter, and each site needs the host, its control and its
// pane.
EditNames::EditNames(QWidget* parent)
    : Form("EditNames", parent), m_splitter(new QSplitter(Qt::Horizontal, this)),
      m_leftPane(new QWidget(m_splitter)), m_rightPane(new QWidget(m_splitter)), m_host(*this),
      m_tree(PrjBrowse2::create()),
      m_treeSite(m_host.add(com::ComPtr<IUnknown>(static_cast<forms::IControl*>(m_tree.get())),
                            "PrjBrowse1", m_leftPane)),
      m_editControl(MdbEditControl::create()),
      m_editSite(
          m_host.add(com::ComPtr<IUnknown>(static_cast<forms::IControl*>(m_editControl.get())),
                     "MdbEditControl1", m_rightPane)),
      m_quit(new QPushButton("Quit", this)), m_projectPattern(QStringLiteral("^Project:(.+)$")),
      m_experimentPattern(QStringLiteral("^Experiment:(.+)$")) {
    setWindowTitle("Edit Names and Descriptions");
    m_dlgOpen.DialogTitle = "Open XPS Database";
    m_dlgOpen.Filter = "mdb files | *.mdb";
    m_dlgOpen.DefaultExt = ".mdb";
    placeChildren();
    listenToChildren();
}

EditNames::~EditNames() = default;

void EditNames::placeChildren() {
    const QRect window = forms::pixelsFromTwips(windowBounds, forms::screenDpi(this));
    resize(window.size());
    m_splitter->setObjectName("SSSplitter1");
    m_splitter->setChildrenCollapsible(false);
    forms::setBoundsTwips(*m_splitter, splitterBounds);
    const QRect left = forms::pixelsFromTwips({0, 0, leftPaneWidth, 0}, forms::screenDpi(this));
    // The right pane starts where the edit control was designed, less its margin.
    const int leftWidth = left.width() - m_splitter->handleWidth();
    // At 96 dpi, 15 twips to the pixel, 6240 twips are 416 pixels and the splitter is 837 wide.
    // With a handle of 5 pixels the left pane gets 411, the right one starts at 416 and gets the
    // remaining 421.
    m_splitter->setSizes({leftWidth, m_splitter->width() - leftWidth - m_splitter->handleWidth()});
    m_leftPane->installEventFilter(this);
    m_rightPane->installEventFilter(this);
    m_quit->setObjectName("CommandExit");
    forms::setBoundsTwips(*m_quit, quitBounds);
}

void EditNames::listenToChildren() {
    auto tree = com::EventSink::create(__PrjBrowse2::info());
    // One handler serves the three kinds of data node; the member function passed in also fixes
    // the unit type the object is queried for. The node is remembered before the page is
    // activated, so a change made on that page refers to it.
    const auto dataNodeClicked = [this](auto activate) {
        return [this, activate](com::EventArgs& args) {
            const com::Variant node = args[0];
            const com::Variant object = args[1];
            RememberNode(dispatchArgument(node));
            activateDataPage(*m_editControl, activate, dispatchArgument(node),
                             dispatchArgument(object));
        };
    };
    tree->on("RawNodeClicked", dataNodeClicked(&_MdbEditControl::ActivateRawMRSPage));
    tree->on("DredNodeClicked", dataNodeClicked(&_MdbEditControl::ActivateAnalysisPage));
    tree->on("SpectrumNodeClicked", dataNodeClicked(&_MdbEditControl::ActivateSpectrumPage));
    tree->on("LabelNodeClicked",
             [this](com::EventArgs& args) { LabelNodeClicked(dispatchArgument(args[0])); });
    m_connections.push_back(tree->advise(m_treeSite.unknown()));

    auto control = com::EventSink::create(__MdbEditControl::info());
    control->on("notifyChanged", [this](com::EventArgs& args) {
        const auto change = com::ComPtr<IDispatch>(dispatchArgument(args[0]))
                                .query<_TPrjBrowseChangeNotification>();
        notifyChanged(change.get());
    });
    m_connections.push_back(control->advise(m_editSite.unknown()));

    QObject::connect(m_quit, &QPushButton::clicked, this, [this] { unload(); });
}

// ---- Public members ----------------------------------------------------------------------------

void EditNames::SetDefaultDb(const std::string& path) {
    m_defaultDb = path;
}

void EditNames::SelectNodeFromKey(_TNodeMapperKey* key) {
    if (key)
        com::check(m_tree->SelectNodeFromKey(key));
}

com::ComPtr<_TNodeMapperKey> EditNames::GetCurrentNodeMapperKey() {
    // Asks the tree afresh, unlike NodeMapperKey, which gives the key stored last. None when the
    // tree has no current node.
    const com::ComPtr<IDispatch> node = currentNode();
    com::ComPtr<_TNodeMapperKey> key;
    if (node)
        com::check(m_tree->GetKeyForNode(node.get(), key.put()));
    return key;
}

// ---- Load --------------------------------------------------------------------------------------

void EditNames::Load() {
    // The database the host has open wins: the command line names the one the host started
    // with, which File > Open may have replaced since.
    if (m_defaultDb.empty())
        m_defaultDb = hostCommandLine();
    const std::string path = FindDatabase();
    // Without a database the window stays empty: no editor is attached and no page is activated.
    if (path.empty())
        return;
    const com::Bstr database(path);
    com::check(m_tree->put_CurrentDatabase(database.get()));
    const auto editor = com::ComObject<MdbEdit>::create();
    com::TextArgument editorPath(path);
    com::check(editor->Initialize(editorPath.ref()));
    m_editor = com::ComPtr<_MdbEdit>(editor.get());
    com::ObjectArgument<_MdbEdit> attached(m_editor.get());
    // Must come before ActivateLabelPage, since the edit control fills a pane only when an editor
    // object is attached.
    com::check(m_editControl->attach(attached.ref()));
    ActivateLabelPage();
}

std::string EditNames::FindDatabase() {
    if (isFile(m_defaultDb))
        return m_defaultDb;
    try {
        // Makes a cancelled dialog raise an error, which ends in the catch below instead of
        // passing for a choice.
        m_dlgOpen.CancelError = true;
        m_dlgOpen.ShowOpen();
        if (isFile(m_dlgOpen.FileName))
            return m_dlgOpen.FileName;
    } catch (const std::exception&) {
        com::takeErrorInfo(); // a cancel or any other failure: no database
    }
    return {};
}

// ---- Tree events -------------------------------------------------------------------------------

void EditNames::RememberNode(IDispatch* node) {
    // The node serves to find a neighbour when it is deleted, the key to find the place again
    // after a refresh. The key is fetched into a local first, so a failing call leaves the
    // previous key in place.
    m_rememberedNode = com::ComPtr<IDispatch>(node);
    com::ComPtr<_TNodeMapperKey> key;
    com::check(m_tree->GetKeyForNode(node, key.put()));
    m_nodeMapperKey = key;
}

void EditNames::LabelNodeClicked(IDispatch* theNode) {
    RememberNode(theNode);
    const com::ComPtr<INode> node = asNode(theNode);
    if (!node)
        return;
    // The data node stands for the whole label: its object supplies the raw data unit of the
    // experiment page. Both may be none, and the page is activated all the same.
    const com::ComPtr<INode> dataNode = dataNodeBelow(node);
    com::ComPtr<_MdbRawDataUnit> rawUnit;
    if (dataNode) {
        com::ComPtr<IDispatch> object;
        com::check(m_tree->GetObjectFromNode(dataNode.get(), object.put()));
        if (object)
            rawUnit = object.query<_MdbRawDataUnit>();
    }
    const std::string text = nodeText(*node);
    com::ObjectArgument<IDispatch> nodeArgument(theNode);
    // For example "Project: Demo" captures " Demo" and passes "Demo" on. For an experiment only
    // the match counts and the captured name is not used. A text that fits neither pattern leaves
    // the shown page alone, though its node is already remembered.
    if (const auto project = capture(m_projectPattern, text)) {
        com::TextArgument name(trimmed(*project));
        com::check(m_editControl->ActivateProjectPage(nodeArgument.ref(), name.ref()));
    } else if (capture(m_experimentPattern, text)) {
        com::ObjectArgument<IDispatch> dataArgument(dataNode.get());
        com::ObjectArgument<_MdbRawDataUnit> unit(rawUnit.get());
        com::check(m_editControl->ActivateExperimentPage(nodeArgument.ref(), dataArgument.ref(),
                                                         unit.ref()));
    }
}

void EditNames::ActivateLabelPage() {
    const com::ComPtr<IDispatch> node = currentNode();
    const com::ComPtr<INode> current = asNode(node.get());
    if (!current)
        return;
    const std::string text = nodeText(*current);
    // Data nodes are left out here, so after a refresh that selects one of them, this activates no
    // page.
    if (capture(m_projectPattern, text) || capture(m_experimentPattern, text))
        LabelNodeClicked(node.get());
}

// ---- The edit control's change notification ----------------------------------------------------

void EditNames::notifyChanged(_TPrjBrowseChangeNotification* change) {
    if (!change)
        return;
    VARIANT_BOOL isDeletion = VARIANT_FALSE;
    com::check(change->get_IsDeletion(&isDeletion));
    if (isDeletion != VARIANT_FALSE) {
        com::ComPtr<_TNodeMapperKey> neighbour;
        // Asked before the refresh, while the tree still holds the node being deleted; afterwards
        // it could no longer serve as the starting point.
        com::check(m_tree->GetNeighborKeyForNode(m_rememberedNode.get(), neighbour.put()));
        m_nodeMapperKey = neighbour;
        com::check(m_tree->Refresh(VARIANT_FALSE));
    } else {
        com::check(m_tree->Refresh(VARIANT_FALSE));
        KBrowseLevel level = BL_Project;
        com::check(change->get_BrowseLevel(&level));
        // Other levels keep the remembered key. If project A becomes B, a key for A would find
        // nothing in the refreshed tree, so it is replaced by one for B.
        if (level == BL_Project && m_nodeMapperKey) {
            // The project under its new name; a key of its own, the remembered one is the tree's.
            com::Variant identifier;
            com::check(change->get_identifier(&identifier));
            m_nodeMapperKey = TNodeMapperKey::make(BL_Project, identifier.toString());
        }
    }
    if (m_nodeMapperKey) {
        // This reference keeps the key alive during the call, even if RememberNode replaces
        // m_nodeMapperKey meanwhile.
        const com::ComPtr<_TNodeMapperKey> key = m_nodeMapperKey;
        com::check(m_tree->SelectNodeFromKey(key.get()));
    }
    // The selection may differ from the node remembered before the refresh, so node and key are
    // taken again from the tree.
    RememberNode(currentNode().get());
    ActivateLabelPage();
}

com::ComPtr<IDispatch> EditNames::currentNode() const {
    com::ComPtr<IDispatch> node;
    com::check(m_tree->get_CurrentNode(node.put()));
    return node;
}

// ---- Window events -----------------------------------------------------------------------------

bool EditNames::Unload() {
    forms::runHandler([&] { m_editControl->HidePanes(); });
    return false;
}

// Deactivation remembers the tree's current node.
bool EditNames::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        forms::runHandler([&] {
            // With no current node, the node and key remembered earlier stay as they are.
            if (const com::ComPtr<IDispatch> node = currentNode())
                RememberNode(node.get());
        });
    }
    return Form::event(event);
}

// The splitter keeps its height and takes the window's width.
void EditNames::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    forms::runHandler([&] { forms::setWidthTwips(*m_splitter, forms::scaleWidthTwips(*this)); });
}

// The tree and the edit control fill their splitter panes, inside a margin.
bool EditNames::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && (watched == m_leftPane || watched == m_rightPane)) {
        const QWidget& pane = *static_cast<QWidget*>(watched);
        forms::ControlSite& site = watched == m_leftPane ? m_treeSite : m_editSite;
        const double width = forms::scaleWidthTwips(pane) - 2 * paneMargin;
        const double height = forms::scaleHeightTwips(pane) - 2 * paneMargin;
        // A pane of 6240 by 6375 twips gives its control 6192 by 6327 at (24, 24). A pane no
        // larger than its two margins, 48 twips, leaves the control's bounds unchanged rather than
        // making them zero or negative.
        if (width > 0 && height > 0)
            site.setBounds({paneMargin, paneMargin, width, height});
    }
    return Form::eventFilter(watched, event);
}

} // namespace dbeditor

// What both project panes (Gproject2 and the first one, Gproject) share: the row of buttons and
// the path box above a project browser tree (PrjBrowse1), their places, the layout on resize, the
// routing of the tree's events, of the buttons and of a double click on an item to the pane's
// rules (ProjectPane), the event LoadRequested and the members that both default interfaces name
// alike.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/EventSink.h"
#include "platform/forms/ControlHost.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/Geometry.h"
#include "serialize/ServerObject.h"
#include "serialize/browse/EventArguments.h"
#include "serialize/browse/ProjectPane.h"
#include "serialize/interfaces/VDataSer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <exception>
#include <string>

namespace browse {

// Places of a pane as designed (twips): the pane itself and its tree; the other children lie
// alike in both panes.
struct PaneLayout {
    forms::TwipsRect pane;
    forms::TwipsRect tree;
};

inline constexpr forms::TwipsRect labelBounds{0, 90, 1455, 195};
inline constexpr forms::TwipsRect pathBounds{1485, 45, 1005, 285};
inline constexpr forms::TwipsRect refreshBounds{60, 360, 765, 285};
inline constexpr forms::TwipsRect replaceBounds{1680, 360, 1125, 285};
inline constexpr forms::TwipsRect pasteBounds{2760, 360, 1125, 285};

// Self's tree is a Tree control raising TreeEvents.
template <typename Self, typename I, const com::CoclassInfo& Coclass, typename Events,
          typename Tree, typename TreeEvents>
class PaneControl : public forms::Control<Self, I, Coclass, Events>, public ProjectPaneView {
public:
    static com::ModuleLock& moduleLock() { return serialize::mirlSerializeLock(); }

    // The pane's rules and its tree, for the pane's own code and for tests.
    ProjectPane& rules() { return m_rules; }
    Tree& tree() const { return *m_tree; }

    // Members both default interfaces name alike, in slot order.
    HRESULT SelectLoadDatasetUnit(LONG* docId, VARIANT_BOOL* pVal) override {
        return this->guarded([&] {
            *pVal = toVariantBool(m_rules.SelectLoadDatasetUnit(docId ? *docId : 0));
            return S_OK;
        });
    }
    HRESULT get_SetCurrentView(VARIANT* pVal) override {
        return this->guarded([&] {
            *pVal = m_rules.CurrentView().detach();
            return S_OK;
        });
    }
    HRESULT put_SetCurrentView(VARIANT newVal) override {
        return this->guarded([&] {
            m_rules.SetCurrentView(newVal);
            return S_OK;
        });
    }
    HRESULT Refresh() override {
        return this->guarded([&] {
            m_rules.Refresh();
            return S_OK;
        });
    }
    HRESULT put_SetCurrentDatabase(VARIANT* newVal) override {
        return this->guarded([&] {
            const VARIANT none{};
            m_rules.SetCurrentDatabase(newVal ? *newVal : none);
            return S_OK;
        });
    }
    HRESULT NZ(VARIANT* invar, VARIANT* ifnull, VARIANT* pVal) override {
        return this->guarded([&] {
            const VARIANT none{};
            *pVal = ProjectPane::NZ(invar ? *invar : none, ifnull ? *ifnull : none).detach();
            return S_OK;
        });
    }
    HRESULT DispPath(BSTR* path) override {
        return this->guarded([&] {
            m_rules.DispPath(path ? com::toUtf8(*path) : std::string());
            return S_OK;
        });
    }

protected:
    explicit PaneControl(const PaneLayout& layout)
        : m_host(this->widget()), m_label(child<QLabel>("Label1", labelBounds)),
          m_path(child<QLineEdit>("projecttxt", pathBounds)),
          m_refresh(child<QPushButton>("RefreshBtn", refreshBounds)),
          m_replace(child<QPushButton>("ReplaceBtn", replaceBounds)),
          m_paste(child<QPushButton>("PasteBtn", pasteBounds)), m_tree(Tree::create()),
          m_treeSite(m_host.add(com::ComPtr<IUnknown>(static_cast<forms::IControl*>(m_tree.get())),
                                "PrjBrowse1")),
          m_rules(m_treeSite.dispatch(), *this) {
        m_label->setText("Current  Source File");
        m_label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        fitFontToWidth(*m_label);
        m_path->setReadOnly(true);
        m_refresh->setText("&Refresh");
        m_replace->setText("&Load Data");
        m_paste->setText("&Add Data");
        EnableLoadButtons(false);
        m_treeSite.setBounds(layout.tree);
        forms::setBoundsTwips(this->widget(), layout.pane);
        connectButtons();
        listenToTree();
        QWidget::setTabOrder(m_refresh, m_replace);
        QWidget::setTabOrder(m_replace, m_paste);
        QWidget::setTabOrder(m_paste, m_treeSite.widget());
        QWidget::setTabOrder(m_treeSite.widget(), m_path);
    }

    // Tree height and width and path width follow the inner area, each step on its own.
    void Resize() override {
        const QWidget& pane = this->widget();
        const double width = forms::scaleWidthTwips(pane);
        const double height = forms::scaleHeightTwips(pane);
        QWidget* tree = m_treeSite.widget();
        layoutStep([&] { forms::setHeightTwips(*tree, height - forms::boundsTwips(*tree).top); });
        layoutStep([&] { forms::setWidthTwips(*tree, width); });
        layoutStep(
            [&] { forms::setWidthTwips(*m_path, width - forms::boundsTwips(*m_path).left); });
    }

    // ProjectPaneView
    void EnableLoadButtons(bool enabled) override {
        m_replace->setEnabled(enabled);
        m_paste->setEnabled(enabled);
    }
    void ShowPath(const std::string& path) override {
        m_path->setText(QString::fromStdString(path));
    }
    void LoadRequested(IDispatch* req, const std::string& dbname, bool replace) override {
        ObjectArgument<IDispatch> object(req);
        TextArgument db(dbname);
        VARIANT_BOOL replaceArgument = toVariantBool(replace);
        forms::reportUntrapped(
            this->template raise<Events>().LoadRequested(object.ref(), db.ref(), &replaceArgument));
    }

private:
    template <typename W> W* child(const char* name, const forms::TwipsRect& bounds) {
        auto* widget = new W(&this->widget()); // owned by the pane's widget
        widget->setObjectName(name);
        forms::setBoundsTwips(*widget, bounds);
        return widget;
    }

    // The places were designed for a smaller font than most screens give: a label whose text
    // would be cut gets a smaller font, down to a least size.
    static void fitFontToWidth(QLabel& label) {
        constexpr double leastPointSize = 6.0;
        QFont font = label.font();
        while (QFontMetrics(font).horizontalAdvance(label.text()) > label.width() &&
               font.pointSizeF() - 0.5 >= leastPointSize)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        label.setFont(font);
    }

    template <typename F> static void layoutStep(F&& step) {
        try {
            step();
        } catch (const std::exception&) {
            // a size too small for this step leaves the child as it was
        }
    }

    void connectButtons() {
        QObject::connect(m_refresh, &QPushButton::clicked, m_refresh,
                         [this] { forms::runHandler([&] { m_rules.Refresh(); }); });
        QObject::connect(m_replace, &QPushButton::clicked, m_replace,
                         [this] { forms::runHandler([&] { m_rules.LoadClicked(true); }); });
        QObject::connect(m_paste, &QPushButton::clicked, m_paste,
                         [this] { forms::runHandler([&] { m_rules.LoadClicked(false); }); });
    }

    void listenToTree() {
        // A double click on a raw set, an analysis or a spectrum loads it, as "&Load Data" does.
        if (auto* list = m_treeSite.widget()->findChild<QTreeWidget*>())
            QObject::connect(list, &QTreeWidget::itemDoubleClicked, m_replace, [this] {
                if (m_replace->isEnabled())
                    forms::runHandler([&] { m_rules.LoadClicked(true); });
            });
        auto sink = com::EventSink::create(TreeEvents::info());
        for (const char* item : {"RawNodeClicked", "DredNodeClicked", "SpectrumNodeClicked"})
            sink->on(item, [this](com::EventArgs&) { m_rules.ItemNodeClicked(); });
        sink->on("LabelNodeClicked", [this](com::EventArgs&) { m_rules.LabelNodeClicked(); });
        m_treeEvents = sink->advise(m_treeSite.dispatch());
    }

    forms::ControlHost m_host;
    QLabel* m_label;
    QLineEdit* m_path;
    QPushButton* m_refresh;
    QPushButton* m_replace;
    QPushButton* m_paste;
    com::ComPtr<forms::ControlObject<Tree>> m_tree;
    forms::ControlSite& m_treeSite;
    ProjectPane m_rules;
    com::Connection m_treeEvents;
};

} // namespace browse

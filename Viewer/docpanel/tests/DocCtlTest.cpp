// The panel's own members: its children, the name properties against typing, the project box
// giving the document the host's database, region parameters, IsEmpty and IsDirty, the locks'
// colours, ShowIn through the property bag, the layout, and the view binding itself to the
// panel that initialized last.
#include "Viewer/docpanel/tests/DocPanelFixture.h"
#include "platform/forms/OleColor.h"
#include "platform/grid/qt/SpreadView.h"
#include "platform/vb/Error.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>

namespace {

using docpaneltest::DocPanelTest;
using docpaneltest::objectOf;

std::string propertyOf(IEDoc* doc, const char* key) {
    com::ComPtr<IPropertyList> properties;
    com::check(doc->get_Properties(properties.put()));
    const std::vector<com::Variant> index{com::Variant(key)};
    return com::getProperty(properties.get(), "Item", index).toString();
}

std::string docPath(IEDoc* doc) {
    com::Bstr path;
    com::check(doc->get_DocPath(&path));
    return path.str();
}

TEST_F(DocPanelTest, NameBoxesHaveTheirLimitsAndTips) {
    struct Box {
        QLineEdit& box;
        int maxLength;
        const char* tip;
    };
    for (const Box& b :
         {Box{panel().ProjNameTxt(), 35, "Project from which data was loaded."},
          Box{panel().ExpNameTxt(), 35, "Experiment from which data was loaded"},
          Box{panel().AnalysisNameTxt(), 35, "Name associated with this set of reduced data"},
          Box{panel().ExpDescTxt(), QLineEdit().maxLength(), ""}}) {
        EXPECT_EQ(b.box.maxLength(), b.maxLength) << b.box.objectName().toStdString();
        EXPECT_EQ(b.box.toolTip().toStdString(), b.tip);
    }
    EXPECT_TRUE(panel().AnalysisNameTxt().isReadOnly()); // locked from the start
    EXPECT_FALSE(panel().ScanlistView().isEnabled());
}

TEST_F(DocPanelTest, ViewBindsItselfToThePanelInitializedLast) {
    const auto first = DocCtl::create();
    const auto last = DocCtl::create();
    site();
    EXPECT_EQ(objectOf(com::getProperty(last->self(), "miOmnira")).get(), view());
    EXPECT_FALSE(objectOf(com::getProperty(first->self(), "miOmnira")));
    EXPECT_FALSE(panel().view());

    com::putProperty(panelDispatch(), "miOmnira", com::Variant(view()));
    EXPECT_EQ(panel().view().get(), view());
    const auto notAView = viewertest::FakeDispatch::create();
    EXPECT_THROW(com::putProperty(panelDispatch(), "miOmnira",
                                  com::Variant(static_cast<IDispatch*>(notAView.get()))),
                 com::Error);
    EXPECT_EQ(panel().view().get(), view()); // the binding stays
    last->Close();
    first->Close();
}

// The host form is a form: any other object is refused as a type mismatch; none may be given.
TEST_F(DocPanelTest, MiParentTakesOnlyAForm) {
    const auto form = viewertest::FakeDispatch::create({"CurrentProject"});
    form->answerAsForm();
    EXPECT_NO_THROW(com::putProperty(panelDispatch(), "miParent",
                                     com::Variant(static_cast<IDispatch*>(form.get()))));
    const auto notAForm = viewertest::FakeDispatch::create({"CurrentProject"});
    try {
        com::putProperty(panelDispatch(), "miParent",
                         com::Variant(static_cast<IDispatch*>(notAForm.get())));
        ADD_FAILURE() << "an object that is no form was taken";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), vb::errTypeMismatch);
    }
    EXPECT_NO_THROW(com::putProperty(panelDispatch(), "miParent",
                                     com::Variant(static_cast<IDispatch*>(nullptr))));
}

// A write through the property is not an edit: the next list event with ShowIn copies the first
// spectrum's names over it. Typing is one, and the box keeps its text.
TEST_F(DocPanelTest, WritingTheNamePropertiesIsNoEditButTypingIs) {
    site();
    com::putProperty(panelDispatch(), "ShowIn", com::Variant(true));
    show(plainDocument({"Survey"}));
    com::check(spectrumAt(1)->put_ProjectName(com::Bstr("P1").get()));
    com::check(spectrumAt(1)->put_ExperimentName(com::Bstr("E1").get()));
    struct Case {
        bool typed; // else written through the property
        const char* expected;
    };
    // Not typed first: the edit mark, once set, stays until a new document.
    for (const Case& c : {Case{false, "P1"}, Case{true, "typed"}}) {
        const char* text = c.typed ? "typed" : "written";
        if (c.typed)
            panel().ProjNameTxt().setText(text);
        else
            com::putProperty(panelDispatch(), "ProjectName", com::Variant(text));
        EXPECT_EQ(propertyOf(viewDocument().get(), "Project"), text); // passed to the view
        com::callMethod(view(), "UpdateDocList");
        EXPECT_EQ(com::getProperty(panelDispatch(), "ProjectName").toString(), c.expected);
    }
    EXPECT_EQ(panel().ExpNameTxt().text().toStdString(), "E1");
}

TEST_F(DocPanelTest, ProjectBoxGivesAPathlessDocumentTheHostsDatabase) {
    site();
    com::putProperty(panelDispatch(), "DefaultDataDir", com::Variant("/data/host.mdb"));
    panel().ProjNameTxt().setText("First");
    EXPECT_EQ(docPath(viewDocument().get()), "/data/host.mdb");
    EXPECT_EQ(propertyOf(viewDocument().get(), "Project"), "First");

    com::check(viewDocument()->put_DocPath(com::Bstr("/data/own.mdb").get()));
    panel().ProjNameTxt().setText("Second");
    EXPECT_EQ(docPath(viewDocument().get()), "/data/own.mdb");
}

TEST_F(DocPanelTest, ExperimentPropertyReachesTheView) {
    site();
    com::putProperty(panelDispatch(), "Expname", com::Variant("Run 7"));
    EXPECT_EQ(panel().ExpNameTxt().text().toStdString(), "Run 7");
    EXPECT_EQ(propertyOf(viewDocument().get(), "Experiment"), "Run 7");
}

TEST_F(DocPanelTest, RegionParametersFillRowsFromZeroAndTheLastAtFour) {
    struct Case {
        const char* text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", {"old"}},
        {"C 1s\r\n12.5", {"C 1s", "", "", "", "12.5"}},
        {"C 1s\r\n10-2\r\n400\r\n0.8\r\n0.1", {"C 1s", "10-2", "400", "0.8", "0.1"}},
    };
    for (const Case& c : cases) {
        panel().fpList1().clear();
        panel().fpList1().addItem("old");
        const std::vector<com::Variant> args{com::Variant(c.text)};
        com::callMethod(panelDispatch(), "RegionPram", args);
        std::vector<std::string> rows;
        for (int i = 0; i < panel().fpList1().count(); ++i)
            rows.push_back(panel().fpList1().item(i)->text().toStdString());
        EXPECT_EQ(rows, c.rows) << c.text;
    }
}

TEST_F(DocPanelTest, IsEmptyWithoutViewDocumentOrDatasets) {
    EXPECT_TRUE(com::getProperty(panelDispatch(), "IsEmpty").toBool()); // no view
    EXPECT_THROW(com::getProperty(panelDispatch(), "IsDirty"), com::Error);
    site();
    EXPECT_TRUE(com::getProperty(panelDispatch(), "IsEmpty").toBool()); // no datasets
    EXPECT_FALSE(com::getProperty(panelDispatch(), "IsDirty").toBool());
    show(plainDocument({"Survey"}));
    EXPECT_FALSE(com::getProperty(panelDispatch(), "IsEmpty").toBool());
}

TEST_F(DocPanelTest, LocksColourTheBoxesLightCyanAndBackToTheWindowColour) {
    const QColor cyan = forms::colorFromOle(0xFFFFC0);
    const QColor window = forms::colorFromOle(forms::vbWindowBackground);
    struct Lock {
        const char* member;
        QLineEdit& box;
    };
    for (const Lock& l :
         {Lock{"LockProjTxt", panel().ProjNameTxt()}, Lock{"LockExptTxt", panel().ExpNameTxt()},
          Lock{"LockExpDesc", panel().ExpDescTxt()},
          Lock{"LockAnalysisTxt", panel().AnalysisNameTxt()}}) {
        com::callMethod(panelDispatch(), l.member, std::vector<com::Variant>{com::Variant(true)});
        EXPECT_TRUE(l.box.isReadOnly()) << l.member;
        EXPECT_EQ(l.box.palette().color(QPalette::Base), cyan) << l.member;
        com::callMethod(panelDispatch(), l.member, std::vector<com::Variant>{com::Variant(false)});
        EXPECT_FALSE(l.box.isReadOnly()) << l.member;
        EXPECT_EQ(l.box.palette().color(QPalette::Base), window) << l.member;
    }
}

TEST_F(DocPanelTest, ShowInIsKeptInThePropertyBag) {
    forms::IControl& control = *m_panel;
    ui::PropertyBag bag;
    com::check(control.Load(bag));
    EXPECT_FALSE(com::getProperty(panelDispatch(), "ShowIn").toBool());

    com::putProperty(panelDispatch(), "ShowIn", com::Variant(1.0));
    com::check(control.Save(bag));
    EXPECT_TRUE(bag.ReadProperty("ShowIn").toBool());

    const auto other = DocCtl::create();
    com::check(static_cast<forms::IControl&>(*other).Load(bag));
    EXPECT_TRUE(com::getProperty(other->self(), "ShowIn").toBool());
    other->Close();
}

TEST_F(DocPanelTest, LayoutPutsTheScanListBelowTheAnalysisBox) {
    QWidget& frame = *panel().ProjNameTxt().parentWidget();
    forms::setHeightTwips(frame, 4350);
    const forms::TwipsRect list = forms::boundsTwips(panel().ScanlistView());
    EXPECT_DOUBLE_EQ(list.left, 0);
    constexpr double pixel = 15; // twips of a pixel offscreen
    EXPECT_NEAR(list.top, 1020 + 285 + 50, pixel);
    EXPECT_NEAR(list.height, 4350 - 1355 - 5, pixel);
    EXPECT_DOUBLE_EQ(list.width, 8895);

    // Too short for the list: the height step fails and nothing is reported.
    EXPECT_NO_THROW(forms::setHeightTwips(frame, 1200));
    EXPECT_DOUBLE_EQ(forms::boundsTwips(panel().ScanlistView()).height, list.height);
}

TEST_F(DocPanelTest, DocModeSetsTheViewsPrefix) {
    EXPECT_THROW(com::putProperty(panelDispatch(), "DocMode", com::Variant("Raw")), com::Error);
    site();
    com::putProperty(panelDispatch(), "DocMode", com::Variant("Raw"));
    EXPECT_EQ(com::getProperty(view(), "docPrefix").toString(), "Raw");
    EXPECT_EQ(com::getProperty(panelDispatch(), "DocMode").toString(), "Raw");
}

TEST_F(DocPanelTest, ParmDisplayShowsAndHidesTheFrame) {
    com::callMethod(panelDispatch(), "ParmDisplay", std::vector<com::Variant>{com::Variant(false)});
    EXPECT_TRUE(panel().Frame1().isHidden());
    com::callMethod(panelDispatch(), "ParmDisplay", std::vector<com::Variant>{com::Variant(true)});
    EXPECT_FALSE(panel().Frame1().isHidden());
}

TEST_F(DocPanelTest, TerminationClearsTheViewAndLetsTheLibraryGo) {
    const viewer::ViewerState& state = viewer::viewerState();
    EXPECT_EQ(state.GDocCtl.get(), panelDispatch());
    EXPECT_TRUE(state.gSpectrumObjects);
    site();
    show(plainDocument({"Alpha"}));
    m_panel->Close();
    EXPECT_FALSE(objectOf(com::getProperty(view(), "cdoc")));
    EXPECT_FALSE(state.GDocCtl);
    EXPECT_FALSE(state.gSpectrumObjects);
}

} // namespace

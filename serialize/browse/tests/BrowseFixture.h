// What the browser tests share: the application's windows (offscreen), a project database in a
// private registry and workgroup (ScanDatabase), a scripted message service that fails the test
// on any box it did not expect, the tree of a control written out as text, and a recorder of the
// events of a browser or pane.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/EventSink.h"
#include "platform/forms/TreeView.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/ui/MousePointer.h"
#include "platform/ui/ScriptedMessageService.h"
#include "serialize/browse/ProjectTree.h"
#include "serialize/browse/SampleDatabase.h"
#include "serialize/index/tests/ScanDatabase.h"
#include "serialize/schema/TemplateDatabase.h"

#include <QTest>
#include <QTreeWidget>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace browsetest {

inline com::ComPtr<INode> relative(INode* node, HRESULT (INode::*getter)(INode**)) {
    com::ComPtr<INode> other;
    com::check((node->*getter)(other.put()));
    return other;
}

inline std::string textOf(INode* node) {
    com::Bstr text;
    com::check(node->get_Text(&text));
    return text.str();
}

// The node reached from the first root node by a path of texts, each a child of the one before.
inline com::ComPtr<INode> nodeAt(forms::TreeView& tree, const std::vector<std::string>& path) {
    com::ComPtr<INode> node = tree.firstNode();
    for (std::size_t i = 0; i < path.size(); ++i) {
        while (node && textOf(node.get()) != path[i])
            node = relative(node.get(), &INode::get_Next);
        if (!node)
            throw std::runtime_error("no node " + path[i]);
        if (i + 1 < path.size())
            node = relative(node.get(), &INode::get_Child);
    }
    return node;
}

// Every node of the tree, one a line, indented by two blanks a level; with describe's text after
// each node's own.
inline std::vector<std::string> treeLines(forms::TreeView& tree,
                                          const std::function<std::string(INode*)>& describe = {}) {
    std::vector<std::string> lines;
    std::function<void(com::ComPtr<INode>, const std::string&)> walk =
        [&](com::ComPtr<INode> node, const std::string& indent) {
            for (; node; node = relative(node.get(), &INode::get_Next)) {
                lines.push_back(indent + textOf(node.get()) +
                                (describe ? describe(node.get()) : std::string()));
                walk(relative(node.get(), &INode::get_Child), indent + "  ");
            }
        };
    walk(tree.firstNode(), "");
    return lines;
}

// The events a control raised, each as its name, the text of its node and the ID of its object.
class EventRecorder {
public:
    template <typename Events> void listen(IUnknown* source) {
        auto sink = com::EventSink::create(Events::info());
        for (const auto* event :
             {"RawNodeClicked", "DredNodeClicked", "SpectrumNodeClicked", "LabelNodeClicked",
              "LoadRequested", "SpectrumSelected", "SpectrumUnSelected", "UnSelectTempSpec"})
            if (com::findDispId(Events::info(), com::toUtf16(event)) != DISPID_UNKNOWN)
                sink->on(event, [this, event](com::EventArgs& args) { record(event, args); });
        m_connections.push_back(sink->advise(source));
    }

    std::vector<std::string> events;
    std::vector<std::string> databases;
    std::vector<com::Variant> objects;

private:
    void record(const std::string& event, com::EventArgs& args) {
        std::string line = event;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const com::Variant value = args[i];
            if (value.vt == VT_DISPATCH && value.pdispVal) {
                if (const auto node = com::ComPtr<IDispatch>(value.pdispVal).query<INode>())
                    line += " [" + textOf(node.get()) + "]";
                else {
                    line += " #" + com::getProperty(value.pdispVal, "ID").toString();
                    objects.push_back(value);
                }
            } else if (value.vt == VT_BSTR) {
                databases.push_back(value.toString());
            } else if (value.vt == VT_BOOL) {
                line += value.toBool() ? " replace" : " add";
            }
        }
        events.push_back(line);
    }

    std::vector<com::Connection> m_connections;
};

class BrowseFixture : public ::testing::Test, public indextest::ScanDatabase {
protected:
    BrowseFixture() { formstest::application(); }
    void TearDown() override {
        for (const auto& q : boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const auto& q : boxes->unscriptedFiles())
            ADD_FAILURE() << "unexpected file dialog for " << q.fileName;
        EXPECT_EQ(ui::screenMousePointer(), ui::MousePointer::Default);
    }

    // A second database, the sample of the show program.
    std::string writeSample(const std::string& name) {
        const std::string target = (m_folder.path() / name).string();
        browse::writeSampleDatabase(
            (testsupport::binDir() / serialize::schema::TemplateDatabase::fileName).string(),
            target);
        return target;
    }

    static int32_t errorOf(const std::function<void()>& call, std::string* text = nullptr) {
        try {
            call();
        } catch (const com::Error& e) {
            com::takeErrorInfo();
            if (text)
                *text = e.what();
            return e.number();
        }
        return 0;
    }

    std::shared_ptr<ui::ScriptedMessageService> boxes =
        std::make_shared<ui::ScriptedMessageService>();

private:
    ui::ScopedService m_scope{boxes};
    testsupport::TempDir m_folder;
};

// A browser or pane of class Control with default interface Default and events Events, made for
// the test and listening to its events.
template <typename Control, typename Default, typename Events>
class ControlFixture : public BrowseFixture {
protected:
    ControlFixture() { recorder.listen<Events>(disp()); }

    IDispatch* disp() const { return static_cast<Default*>(control.get()); }
    QWidget& widget() const { return *control->Widget(); }
    // Opens a database with the test's own connection closed.
    void open(const std::string& file, const char* member = "CurrentDatabase") {
        close();
        com::putProperty(disp(), member, com::Variant(file));
    }
    // Changes the test's database while the control shows it.
    void change(const std::function<void()>& rows) {
        reopen();
        rows();
        close();
    }

    com::ComPtr<forms::ControlObject<Control>> control = Control::create();
    EventRecorder recorder;
};

using Path = std::vector<std::string>;

// A browser control (PrjBrowse2 or PrjBrowse), with its tree read as text.
template <typename Control, typename Default, typename Events>
class BrowserFixture : public ControlFixture<Control, Default, Events> {
protected:
    forms::TreeView& tree() const { return this->control->treeView(); }
    browse::ProjectTree& rules() const { return this->control->rules(); }
    void openSample() {
        sample = this->writeSample("Sample.mdb");
        this->open(sample);
    }

    com::ComPtr<INode> node(const Path& path) const { return nodeAt(tree(), path); }
    // The ID of the node's key after a blank; nothing for a node without a key.
    std::string keyOf(INode* n) const {
        const auto key = rules().GetKeyForNode(n);
        return key ? " " + com::getProperty(key.get(), "ID").toString() : std::string();
    }
    std::vector<std::string> keyedTree() const {
        return treeLines(tree(), [&](INode* n) { return keyOf(n); });
    }
    // The selected node's text and key; "none".
    std::string selected() const {
        const auto n = tree().selectedNode();
        return n ? textOf(n.get()) + keyOf(n.get()) : std::string("none");
    }
    com::Variant objectOf(INode* n) const {
        return com::callMethod(this->disp(), "GetObjectFromNode",
                               std::vector<com::Variant>{com::Variant(n)});
    }
    // Selects a node and moves the selection down with the keys, as the user does.
    void pressDownFrom(const Path& path) {
        QWidget& w = this->widget();
        w.show();
        tree().select(node(path).get());
        auto* view = w.findChild<QTreeWidget*>();
        QTest::keyClick(view, Qt::Key_Right); // expands, selects nothing new
        QTest::keyClick(view, Qt::Key_Down);
    }

    std::string sample;
};

inline const Path steelRun1{"Project:Steel", "Experiment: Run 1"};

inline Path under(Path path, const std::string& last) {
    path.push_back(last);
    return path;
}

// The sample database's tree, each keyed node followed by its key.
inline const std::vector<std::string> sampleTree{
    "Project:Polymer 0:Polymer",
    "  Experiment: Survey 1:1",
    "    Raw MRS 2:1",
    "      Survey(.-1100. eV, 1101 pts) 4:1",
    "      C 1s(280.-295. eV, 301 pts) 4:2",
    "    Peak fit 3:1",
    "      C 1s(280.-295. eV, 301 pts) 5:1",
    "Project:Steel 0:Steel",
    "  Experiment: Run 1 1:2",
    "    Raw MRS 2:2",
    "      C 1s(280.-295. eV, 301 pts) 4:3",
    "      O 1s(525.-537.5 eV, 251 pts) 4:4",
    "      Fe 2p(700.-735. eV, 351 pts) 4:5",
    "    Raw DP",
    "      C 1s(280.-295. eV, 301 pts): 1 4:6",
    "      C 1s(280.-295. eV, 301 pts): 2 4:7",
    "      C 1s(280.-295. eV, 301 pts): 3 4:8",
    "    Fit A 3:2",
    "      C 1s(280.-295. eV, 301 pts) 5:2",
    "      O 1s(525.-537.5 eV, 251 pts) 5:3",
    "    Depth 3:3",
    "  Experiment: Run 2 1:3",
    "    Raw MRS 2:3",
    "      O 1s(525.-537.5 eV, 251 pts) 4:9",
    "      Region2(96.5-106.5 eV, 101 pts) 4:10",
    "Project:Wafer 0:Wafer",
    "  Experiment: Line scan 1:4",
    "    Raw LP 2:4",
    "      Si 2p(95.-105. eV, 201 pts) 4:11",
    "    Raw LP",
    "      Si 2p(95.-105. eV, 201 pts) 4:12",
};

// The lines without their keys (a last word of a level digit, a colon and the key text).
inline std::vector<std::string> withoutKeys(std::vector<std::string> lines) {
    for (auto& line : lines) {
        const auto blank = line.rfind(' ');
        if (blank != std::string::npos && blank + 2 < line.size() &&
            std::isdigit(static_cast<unsigned char>(line[blank + 1])) && line[blank + 2] == ':')
            line.erase(blank);
    }
    return lines;
}

} // namespace browsetest

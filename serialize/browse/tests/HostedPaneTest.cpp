// The pane as the analysis program meets it: created by ProgID from the registered library,
// sited in a form, given a database and asked for the tree's current key, late-bound.
#include "BrowseFixture.h"
#include "platform/forms/ControlHost.h"

#include <cstdlib>

namespace {

using namespace browsetest;

class HostedPaneTest : public BrowseFixture {
protected:
    HostedPaneTest() {
        const auto bin = testsupport::binDir();
        const std::string command =
            (bin / "regsvr").string() + " -s " + (bin / "libMirlSerialize.so").string();
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(HostedPaneTest, TheLibrarysPaneShowsTheDatabaseInItsHost) {
    const std::string sample = writeSample("Sample.mdb");
    QWidget form;
    forms::ControlHost host(form);
    forms::ControlSite& pane = host.add("VDataSer.Gproject2", "Gproject1");
    pane.setBounds({120, 120, 4305, 3375});
    EXPECT_EQ(pane.widget()->parentWidget(), &form);
    com::putProperty(pane.dispatch(), "SetCurrentDatabase", com::Variant(sample));
    com::callMethod(pane.dispatch(), "DispPath", std::vector<com::Variant>{com::Variant(sample)});
    const com::Variant key = com::callMethod(pane.dispatch(), "GetKeyForTreeCurrentNode");
    EXPECT_EQ(com::getProperty(key.pdispVal, "ID").toString(), "0:Polymer");
    const com::Variant node = com::getProperty(pane.dispatch(), "TreeCurrentNode");
    EXPECT_EQ(com::getProperty(node.pdispVal, "Text").toString(), "Project:Polymer");
}

} // namespace

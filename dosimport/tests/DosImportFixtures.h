// What the import program's tests share: a folder of DOS-era files written with the reduction
// server's test builders (DataRed/tests/DosFiles.h), the wait for a file list to be read, and the
// check that no box appeared that a test did not expect.
#pragma once

#include "DataRed/tests/DosFiles.h"
#include "dosimport/FileView.h"
#include "platform/forms/tests/TestApplication.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace dosimporttest {

namespace dos = mirl::testing::dos;

// A region over 280 to 300 eV of the given name and counts.
inline dos::Region region(const std::string& name, std::vector<int32_t> counts) {
    dos::Region r;
    r.keys = dos::joined(r.keys, {"region=" + name});
    r.counts = std::move(counts);
    return r;
}

// A cycle of an embedded depth profile: a nested multi-region file naming its cycle file, its
// counts as text (binary counts could hold a form feed).
inline std::string cycle(const std::string& hex, const std::string& etchSeconds,
                         const std::vector<std::string>& names) {
    std::vector<dos::Region> regions;
    for (const std::string& name : names) {
        dos::Region r = region(name, {5, 7, 9, 7, 5});
        r.keys = {"det_ms=10", "res=1", "region=" + name};
        r.textArray = true;
        regions.push_back(r);
    }
    return dos::nestedFile({"sub_data_file=" + hex + ".MRS", "etch_timer=" + etchSeconds}, regions);
}

// The files of one DOS-era folder, each of a layout the reduction server reads (and two it does
// not store): the regions nested in the file, separated by form feeds, in the region folder beside
// the file, a depth profile of three cycles, a region file alone and a multi-region file without
// regions (its region folder empty).
struct Fixtures {
    std::filesystem::path folder;
    std::filesystem::path nested, separated, withRegionFolder, regionFolder, depthProfile,
        regionFile, empty;

    explicit Fixtures(std::filesystem::path at) : folder(std::move(at)) {
        nested = write(
            "SURVEY.MRS",
            dos::nestedFile({"file_name=Survey", "oper=Kim", "desc=C and O"},
                            {region("C1s", {10, 20, 400, 20, 10, 8}), region("O1s", {4, 5, 6})}));
        separated =
            write("windows.mrs",
                  dos::separatedFile({"desc=two windows", "lens=2"},
                                     {region("N1s", {1, 2, 3, 2}), region("Si2p", {9, 9, 9})}));
        withRegionFolder = write("Wafer.Mrs", dos::headerOnlyFile({"oper=Lee"}, 2));
        regionFolder = folder / "Wafer";
        write("Wafer/1.REG", dos::regionBlock(region("Ta4f", {3, 30, 3})));
        write("Wafer/2.reg", dos::regionBlock(region("O1s", {6, 60, 6})));
        depthProfile = write("PROFILE.DPR",
                             dos::embeddedDepthProfile(
                                 dos::depthProfileHeader({"file_name=Profile", "desc=Ta2O5"}, {}),
                                 {cycle("1", "0", {"Ta", "O"}), cycle("2", "60", {"Ta", "O"}),
                                  cycle("3", "120", {"Ta", "O"})}));
        regionFile = write("LONE.REG", dos::regionBlock(region("C1s", {1, 2, 1})));
        empty = write("EMPTY.MRS", dos::headerOnlyFile({"file_name=Nothing"}, 0));
        std::filesystem::create_directories(folder / "EMPTY");
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        dos::writeFile(folder / name, bytes);
        return folder / name;
    }
};

// Waits until the list shows that many items (it reads its folder in the background).
inline bool waitForItems(const dosimport::FileView& list, int count) {
    return QTest::qWaitFor([&] { return list.itemCount() == count; }, 20000);
}

inline std::vector<std::string> itemNames(const dosimport::FileView& list) {
    std::vector<std::string> names;
    for (int row = 0; row < list.itemCount(); ++row)
        names.push_back(std::filesystem::path(list.itemPath(row).toStdString()).filename());
    return names;
}

// A scripted message service for the test's lifetime; unexpected boxes and dialogs fail it.
class WithBoxes : public formstest::WithApplication {
protected:
    ~WithBoxes() {
        for (const auto& q : m_boxes->unscripted())
            ADD_FAILURE() << "unexpected box " << q.caption << ": " << q.text;
        for (const auto& q : m_boxes->unscriptedFiles())
            ADD_FAILURE() << "unexpected file dialog " << q.caption;
    }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    ui::ScopedService m_scope{m_boxes};
};

} // namespace dosimporttest

// What the scan list's handler tests share, over the panel's fixture: a document of a plain
// spectrum, a depth profile of three elements over ten cycles in group 101 and another plain
// spectrum, shown in the view, and the list filled again with no row applied.
#pragma once

#include "Viewer/docpanel/tests/DocPanelFixture.h"

#include <string>
#include <vector>

namespace scantest {

namespace col = viewer::scancol;
using docpaneltest::Profile;

inline constexpr int Cycles = 10;
inline const char* const Elements[] = {"C 1s", "O 1s", "Si 2p"};

// Rows after the fill: 1 "Survey", 2 the group row, 3 to 5 the element rows, 6 "After".
inline constexpr int32_t SurveyRow = 1;
inline constexpr int32_t GroupRow = 2;
inline constexpr int32_t AfterRow = 6;

class ScanPanelTest : public docpaneltest::DocPanelTest {
protected:
    // The document shown in the view (the panel fills the list and applies a row), then the
    // list filled again.
    void load() {
        std::vector<depthtest::SpectrumRow> rows{{"Survey", 0, 0, 1000, false}};
        for (int cycle = 1; cycle <= Cycles; ++cycle)
            for (const char* element : Elements)
                rows.push_back({element, Profile, cycle, 1000, false});
        rows.push_back({"After", 0, 0, 1000, false});
        const auto doc = documentOf(rows);
        com::ComPtr<IDatasetCollection> datasets;
        com::check(doc->get_Datasets(datasets.put()));
        for (LONG p = 1; p <= LONG(rows.size()); ++p) {
            com::ComPtr<ISpectrumDataset> s;
            com::check(datasets->get_Item(com::Variant(p), s.put()));
            com::check(s->put_IsTemp(VARIANT_FALSE));
        }
        show(doc);
        refill();
    }
    void refill() {
        viewer::FillScanList(viewDocument().get(), list());
        viewer::ScanListFilling = false;
        m_status.clear();
    }

    // --- the document and the view
    LONG count() {
        com::ComPtr<IDatasetCollection> datasets;
        com::check(viewDocument()->get_Datasets(datasets.put()));
        LONG n = 0;
        com::check(datasets->get_Count(&n));
        return n;
    }
    // The position of the spectrum of an element (0-based) and cycle.
    static LONG positionOf(int element, int cycle) { return 2 + 3 * (cycle - 1) + element; }
    static std::string nameOf(ISpectrumDataset* s) {
        com::Bstr name;
        com::check(s->get_Name(&name));
        return name.str();
    }
    static LONG cycleOf(ISpectrumDataset* s) {
        LONG cycle = 0;
        com::check(s->get_Cycle(&cycle));
        return cycle;
    }
    bool graphFlag(LONG position, const char* member) {
        const auto graph = viewctltest::graphOf(spectrumAt(position).get());
        return com::getProperty(graph.get(), member).toBool();
    }
    bool drawn(LONG position) { return graphFlag(position, "Visible"); }
    bool chosen(LONG position) { return graphFlag(position, "SVisible"); }
    com::Variant viewMember(const char* name) { return com::getProperty(view(), name); }

    // --- the list
    std::string cell(int32_t c, int32_t r) { return list().CellAt(c, r).text; }
    std::string kind(int32_t r) { return list().CellAt(col::Kind, r).buttonText; }
    void setCell(int32_t c, int32_t r, const std::string& text) {
        list().SetRow(r);
        list().SetCol(c);
        list().SetText(text);
    }
    // The key code the panel leaves.
    int16_t pressed(int16_t keycode, int16_t shift) {
        panel().scanlistKeyDown(keycode, shift);
        return keycode;
    }
    void openGroup() {
        list().SetActiveCell(col::Name, GroupRow);
        ASSERT_EQ(pressed(32, 0), 0);
        ASSERT_EQ(kind(GroupRow), "DP(-)");
    }
};

} // namespace scantest

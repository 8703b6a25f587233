/*
 * Fills the scan grid from a document's spectra and switches the rows and series of depth profile
 * groups. A fill blanks the grid, sorts the datasets and walks them by position: a plain spectrum
 * gets one row, while grouped spectra share a group row followed by one row for each distinct
 * name. Grid and document point at each other, the SpectrumIndex column holding a position and
 * DRow a row, so both hold only until the next sort or fill. Toggle_DP_Branching works on rows a
 * fill has made; SetGroupVisible and MaxCycleOfGroup use the document alone.
 */
#include "Viewer/docpanel/ScanListUtils.h"

#include "platform/com/Bstr.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace viewer {

// A fill raises this before it touches the grid and does not lower it itself, whichever way it
// ends.
bool ScanListFilling = false;

namespace {

// The kind is the remainder of GroupID divided by 100: 0 and 200 are plain, 101 and 301 are depth
// profiles. Spectra of other kinds get no row of their own from the walk.
constexpr int32_t GroupKindPlain = 0;
constexpr int32_t GroupKindDepthProfile = 1;

// --- the document, read through its interfaces; a null object fails as the run time does

template <typename T> T& deref(T* p) {
    if (!p)
        throw vb::Error(vb::errObjectNotSet);
    return *p;
}

com::ComPtr<IDatasetCollection> datasetsOf(IEDoc* document) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(deref(document).get_Datasets(datasets.put()));
    return datasets;
}

LONG countOf(IDatasetCollection& datasets) {
    LONG count = 0;
    com::check(datasets.get_Count(&count));
    return count;
}

com::ComPtr<ISpectrumDataset> itemAt(IDatasetCollection& datasets, LONG position) {
    com::ComPtr<ISpectrumDataset> spectrum;
    com::check(datasets.get_Item(com::Variant(position), spectrum.put()));
    return spectrum;
}

// T must be exactly the type the getter writes, for example VARIANT_BOOL and not bool, since its
// address is passed straight to the interface.
template <typename T, typename Getter> T read(ISpectrumDataset* spectrum, Getter getter) {
    T value{};
    com::check((deref(spectrum).*getter)(&value));
    return value;
}

std::string textOf(ISpectrumDataset* spectrum, HRESULT (ISpectrumDataset::*getter)(BSTR*)) {
    com::Bstr text;
    com::check((deref(spectrum).*getter)(&text));
    return text.str();
}

LONG groupIdOf(ISpectrumDataset* spectrum) {
    return read<LONG>(spectrum, &ISpectrumDataset::get_GroupID);
}

std::string nameOf(ISpectrumDataset* spectrum) {
    return textOf(spectrum, &ISpectrumDataset::get_Name);
}

// The spectrum's series object of the view; failing when it has none.
com::ComPtr<IDispatch> seriesOf(ISpectrumDataset* spectrum) {
    com::ComPtr<IDispatch> series;
    com::check(deref(spectrum).get_ObjectRef(series.put()));
    if (!series)
        throw vb::Error(vb::errObjectNotSet);
    return series;
}

// The spectrum's property "Color" as a colour value; the list fails when it has none.
uint32_t colorOf(ISpectrumDataset* spectrum) {
    com::ComPtr<IPropertyList> properties;
    com::check(deref(spectrum).get_Properties(properties.put()));
    com::Variant color;
    com::check(deref(properties.get()).get_Item(com::Variant("Color"), color.out()));
    return uint32_t(vb::CLng(color));
}

// Text counts as a number when CDbl can convert it. Empty text is ruled out separately, whatever
// the conversion makes of it.
bool isNumeric(const std::string& text) {
    try {
        vb::CDbl(com::Variant(text));
        return !text.empty();
    } catch (const com::Error&) {
        return false;
    }
}

std::string boolText(bool value) {
    return value ? "1" : "0";
}

// --- the fill

class Filler {
public:
    Filler(IEDoc* document, grid::Spread& grid) : m_document(document), m_grid(grid) {}

    void run() {
        ScanListFilling = true;
        // Clearing comes before the checks on the document, so a null or empty document leaves
        // blank rows rather than those of the previous one. The number of rows is unchanged in
        // that case.
        clearRows();
        if (!m_document)
            return;
        m_datasets = datasetsOf(m_document);
        if (countOf(*m_datasets) < 1)
            return;
        // Positions are written into the grid and into the walk's arithmetic, so the sort has to
        // come before any of them is read.
        com::check(m_datasets->Sort());
        // Dropping the rows lets appendRow count from 1 again.
        m_grid.SetMaxRows(0);
        m_grid.SetMaxCols(scancol::Count);
        // The columns from State on hold bookkeeping for the rows; they are hidden but still
        // filled.
        for (int32_t col = scancol::State; col <= scancol::Count; ++col) {
            m_grid.SetCol(col);
            m_grid.SetColHidden(true);
        }
        walk();
    }

private:
    void clearRows() {
        if (m_grid.MaxRows() < 1)
            return;
        m_grid.SetCol(1);
        m_grid.SetRow(1);
        m_grid.SetCol2(m_grid.MaxCols());
        m_grid.SetRow2(m_grid.MaxRows());
        // Block mode makes ClearBlock act on the whole rectangle from Row and Col to Row2 and
        // Col2. It is switched off again so that later calls address single cells.
        m_grid.SetBlockMode(true);
        m_grid.ClearBlock();
        m_grid.SetBlockMode(false);
    }

    void walk() {
        const LONG count = countOf(*m_datasets);
        LONG i = 1;
        while (i <= count) {
            com::ComPtr<ISpectrumDataset> spectrum;
            // If reading the spectrum is skipped as a failure, kind stays -1, no branch applies
            // and the walk moves on by one.
            LONG kind = -1;
            step([&] {
                spectrum = itemAt(*m_datasets, i);
                kind = groupIdOf(spectrum.get()) % 100; // the remainder keeps the sign
            });
            if (kind == GroupKindPlain) {
                plainRow(spectrum.get(), i);
            } else if (kind == GroupKindDepthProfile) {
                // past the grouped spectra; at least one on, should none of them be read
                i += std::max<LONG>(groupRows(spectrum.get(), i), 1);
                // The jump counts the grouped spectra of the whole document, so it relies on the
                // sort having placed them in one run. With six of them at positions 3 to 8, i goes
                // from 3 to 9.
                continue;
            }
            ++i;
        }
    }

    // Runs one step; once the first group row is made, a failing step is skipped.
    template <typename F> void step(F&& action) {
        // Until the first group row exists, a failure leaves FillScanList and ends the fill, with
        // the rows made so far still in the grid. Later on, a failing step keeps whatever it had
        // done, and variables it should have set keep their starting values. Work is therefore cut
        // into small steps, so that one bad property costs one cell.
        if (!m_skipFailures) {
            action();
            return;
        }
        try {
            action();
        } catch (const std::exception&) {
            // skipped: the fill goes on with the next step
        }
    }

    // The new row becomes the current one, and the cell helpers below write to the current row.
    // Each row must therefore be appended before its cells are filled.
    int32_t appendRow() {
        m_grid.SetMaxRows(m_grid.MaxRows() + 1);
        m_grid.SetRow(m_grid.MaxRows());
        return m_grid.MaxRows();
    }
    void put(int32_t col, const std::string& text) {
        m_grid.SetCol(col);
        m_grid.SetText(text);
    }
    // The column stays selected afterwards, as it does after checkBox, so a SetText that follows
    // lands in the same cell.
    void button(const std::string& caption) {
        m_grid.SetCol(scancol::Kind);
        m_grid.SetCellType(grid::CellType::Button);
        m_grid.SetTypeButtonText(caption);
    }
    void checkBox(int32_t col) {
        m_grid.SetCol(col);
        m_grid.SetCellType(grid::CellType::CheckBox);
        m_grid.SetTypeCheckCenter(true);
    }
    void backColor(int32_t col, uint32_t color) {
        // The block is narrowed to the one cell in the current row; a Row2 left from an earlier
        // block would colour other rows too.
        m_grid.SetCol(col);
        m_grid.SetCol2(col);
        m_grid.SetRow2(m_grid.Row());
        m_grid.SetBlockMode(true);
        m_grid.SetBackColor(color);
        m_grid.SetBlockMode(false);
    }
    // Columns 4 to 6 from the spectrum.
    void offsets(ISpectrumDataset* spectrum) {
        // Three separate steps, so that an unreadable value does not cost the other two.
        step([&] {
            put(scancol::XOffset, vb::CStr(read<double>(spectrum, &ISpectrumDataset::get_XShift)));
        });
        step([&] {
            put(scancol::YOffset, vb::CStr(read<double>(spectrum, &ISpectrumDataset::get_YOffset)));
        });
        step([&] {
            put(scancol::YScale, vb::CStr(read<double>(spectrum, &ISpectrumDataset::get_YScale)));
        });
    }
    // Column 3 of a group or element row: the spectrum's colour and Visible.
    void visibleBox(ISpectrumDataset* spectrum) {
        step([&] { checkBox(scancol::Visible); });
        step([&] { backColor(scancol::Visible, colorOf(spectrum)); });
        step([&] {
            m_grid.SetCol(scancol::Visible);
            m_grid.SetText(boolText(read<VARIANT_BOOL>(spectrum, &ISpectrumDataset::get_Visible) !=
                                    VARIANT_FALSE));
        });
    }
    // Column 2: not IsTemp.
    void inBox(ISpectrumDataset* spectrum) {
        step([&] { checkBox(scancol::In); });
        step([&] {
            const bool temporary =
                read<VARIANT_BOOL>(spectrum, &ISpectrumDataset::get_IsTemp) != VARIANT_FALSE;
            // No column is selected here: the text goes to the In column that checkBox has just
            // chosen.
            m_grid.SetText(boolText(!temporary));
        });
    }
    void setDRow(ISpectrumDataset* spectrum, int32_t row) {
        com::check(deref(spectrum).put_DRow(row));
    }

    void plainRow(ISpectrumDataset* spectrum, LONG position) {
        int32_t row = 0;
        step([&] { row = appendRow(); });
        step([&] {
            button("");
            m_grid.SetTypeButtonColor(PlainButtonColor);
            m_grid.SetText("");
        });
        // The rule may rename the spectrum in the document, so it runs before the name is read
        // again for the Name column.
        step([&] { applyNameRule(spectrum); });
        step([&] { put(scancol::Name, nameOf(spectrum)); });
        inBox(spectrum);
        step([&] {
            checkBox(scancol::Visible);
            m_grid.SetText(shownInTable(spectrum));
        });
        offsets(spectrum);
        step([&] { put(scancol::State, "0"); });
        step([&] { put(scancol::ElementCount, "0"); });
        step([&] { put(scancol::SpectrumIndex, std::to_string(position)); });
        step([&] { setDRow(spectrum, row); });
    }

    // The series object's SVisible, "0" without a series object.
    static std::string shownInTable(ISpectrumDataset* spectrum) {
        // A missing series object is a normal case here, unlike in seriesOf, which fails.
        com::ComPtr<IDispatch> series;
        com::check(deref(spectrum).get_ObjectRef(series.put()));
        if (!series)
            return "0";
        return vb::CStr(com::getProperty(series.get(), "SVisible"));
    }

    static void applyNameRule(ISpectrumDataset* spectrum) {
        const std::string name = nameOf(spectrum);
        const std::string region = textOf(spectrum, &ISpectrumDataset::get_Region);
        const LONG line = read<LONG>(spectrum, &ISpectrumDataset::get_ScriptLineNumber);
        const std::string renamed = ScanName(name, region, line);
        // The document is written to only when the rule gives a different name.
        if (renamed != name)
            com::check(spectrum->put_Name(com::Bstr(renamed).get()));
    }

    struct Element {
        std::string name;
        com::ComPtr<ISpectrumDataset> first;
    };

    // The group row of the spectrum at the position and its element rows; the number of grouped
    // spectra of the document, which the walk passes over.
    LONG groupRows(ISpectrumDataset* first, LONG position) {
        int32_t groupRow = 0;
        step([&] {
            groupRow = appendRow();
            button("DP(+)");
        });
        step([&] { put(scancol::Name, textOf(first, &ISpectrumDataset::get_Template)); });
        inBox(first);
        visibleBox(first);
        offsets(first);
        step([&] { put(scancol::State, "1"); });
        // From here to the end of the fill failures are skipped, also for plain rows that come
        // after the group.
        m_skipFailures = true;

        LONG grouped = 0;
        // gather must run before the element rows are made: it sets DRow of all grouped spectra to
        // the group row, and elementRow then moves the first spectrum of each name to its own row.
        const std::vector<Element> elements = gather(groupRow, grouped);
        step([&] { m_grid.SetRow(groupRow); });
        step([&] { put(scancol::ElementCount, std::to_string(elements.size())); });
        step([&] { put(scancol::SpectrumIndex, std::to_string(position)); });
        step([&] { put(scancol::CurrentCycle, "1"); });
        step([&] { setDRow(first, groupRow); });
        for (std::size_t k = 0; k < elements.size(); ++k)
            elementRow(elements[k], int32_t(k + 1));
        return grouped;
    }

    // Every grouped spectrum points to the group row and has its series hidden; each name (without
    // regard to case) keeps its first spectrum.
    std::vector<Element> gather(int32_t groupRow, LONG& grouped) {
        std::vector<Element> elements;
        LONG count = 0;
        step([&] { count = countOf(*m_datasets); });
        for (LONG p = 1; p <= count; ++p) {
            com::ComPtr<ISpectrumDataset> spectrum;
            LONG group = 0;
            step([&] {
                spectrum = itemAt(*m_datasets, p);
                group = groupIdOf(spectrum.get());
            });
            // A spectrum whose group could not be read also has 0 here and is neither linked nor
            // counted.
            if (group == 0)
                continue;
            // The return ends only this step, so a repeated name is still linked, hidden and
            // counted. Three cycles of C1s and O1s give two elements but a grouped count of 6.
            step([&] {
                const std::string name = nameOf(spectrum.get());
                for (const Element& e : elements)
                    if (com::equalsNoCase(e.name, name))
                        return;
                elements.push_back({name, spectrum});
            });
            step([&] { setDRow(spectrum.get(), groupRow); });
            step([&] {
                com::putProperty(seriesOf(spectrum.get()).get(), "Visible", com::Variant(false));
            });
            ++grouped;
        }
        return elements;
    }

    void elementRow(const Element& element, int32_t number) {
        ISpectrumDataset* spectrum = element.first.get();
        int32_t row = 0;
        step([&] { row = appendRow(); });
        step([&] {
            button("EL" + std::to_string(number));
            m_grid.SetText(" ");
        });
        step([&] { put(scancol::Name, nameOf(spectrum)); });
        step([&] { checkBox(scancol::In); });
        visibleBox(spectrum);
        offsets(spectrum);
        // If DStatus cannot be read, the row counts as collapsed and is hidden.
        VARIANT_BOOL expanded = VARIANT_FALSE;
        step([&] {
            expanded = read<VARIANT_BOOL>(spectrum, &ISpectrumDataset::get_DStatus);
            put(scancol::State, vb::CStr(com::Variant(expanded)));
        });
        step([&] {
            m_grid.SetRow(row);
            m_grid.SetRowHidden(expanded == VARIANT_FALSE);
        });
        step([&] {
            const LONG position = positionOf(spectrum);
            if (position == 0)
                return; // no position holds it: column 9 and DRow stay unset
            put(scancol::SpectrumIndex, std::to_string(position));
            setDRow(spectrum, row);
        });
    }

    // The first position of the document that holds this very object; 0 for none.
    LONG positionOf(ISpectrumDataset* spectrum) {
        // The test compares interface pointers, so it finds the spectrum only if the collection
        // returns the same pointer for it each time.
        const LONG count = countOf(*m_datasets);
        for (LONG p = 1; p <= count; ++p)
            if (itemAt(*m_datasets, p).get() == spectrum)
                return p;
        return 0;
    }

    IEDoc* m_document;
    grid::Spread& m_grid;
    com::ComPtr<IDatasetCollection> m_datasets;
    bool m_skipFailures = false;
};

// Runs a panel member that reports its own failure in a box titled after it.
template <typename F> void reportingFailure(const char* title, F&& action) {
    // Nothing derived from std::exception reaches the caller, and changes made before the failure
    // stay in place.
    try {
        action();
    } catch (const std::exception& e) {
        MessageBox(e.what(), title, MB_OK | MB_ICONEXCLAMATION);
    }
}

// Calls visit(spectrum, position) for each spectrum of the group named element.
template <typename F>
void forEachMatch(IEDoc* document, int32_t groupId, const std::string& element, F&& visit) {
    const auto datasets = datasetsOf(document);
    const LONG count = countOf(*datasets);
    for (LONG p = 1; p <= count; ++p) {
        const auto spectrum = itemAt(*datasets, p);
        // The whole GroupID is compared here, not its remainder, so groups 101 and 201 stay apart.
        if (groupIdOf(spectrum.get()) == groupId &&
            com::equalsNoCase(nameOf(spectrum.get()), element))
            visit(spectrum.get(), p);
    }
}

// Visible and SVisible are set separately because a fill reads SVisible for the Visible box of a
// plain row. A spectrum without a series object makes this fail.
void showSeries(ISpectrumDataset* spectrum, bool visible, bool chosen) {
    const auto series = seriesOf(spectrum);
    com::putProperty(series.get(), "Visible", com::Variant(visible));
    com::putProperty(series.get(), "SVisible", com::Variant(chosen));
}

} // namespace

std::string ScanName(const std::string& name, const std::string& region, int32_t scriptLine) {
    if (name.empty()) {
        if (region.empty())
            return "Regn" + std::to_string(scriptLine);
        return isNumeric(region) ? "Regn" + region : region;
    }
    return isNumeric(name) ? "Regn" + name : name;
}

void FillScanList(IEDoc* document, grid::Spread& grid) {
    Filler(document, grid).run();
}

int16_t Toggle_DP_Branching(grid::Spread& grid, IEDoc* document, int16_t first, int16_t count,
                            int16_t groupRow, int16_t state) {
    reportingFailure("Toggle_DP_Branching()", [&] {
        // A null document fails here, before the grid is touched, and is reported in the box.
        const auto datasets = datasetsOf(document);
        // With first = 3, count = 2 and groupRow = 5 this marks positions 3 and 4, and the loop
        // below handles rows 6 and 7. The spectra keep the state in DStatus, from which elementRow
        // shows or hides a row at the next fill.
        for (int32_t p = first; p <= first + count - 1; ++p)
            com::check(
                itemAt(*datasets, p)->put_DStatus(state != 0 ? VARIANT_TRUE : VARIANT_FALSE));
        grid.SetCol(scancol::Kind);
        for (int32_t r = groupRow + 1; r <= groupRow + count; ++r) {
            grid.SetRow(r);
            // Only state 1 shows the rows and sets their captions to EL1, EL2 and so on; any other
            // state hides them and leaves the captions alone.
            grid.SetRowHidden(state != 1);
            if (state == 1)
                grid.SetTypeButtonText("EL" + std::to_string(r - groupRow));
        }
        grid.SetRow(groupRow);
        grid.SetCol(scancol::Kind);
        grid.SetTypeButtonText(state == 1 ? "DP(-)" : "DP(+)");
    });
    return 0;
}

int16_t SetGroupVisible(IEDoc* document, int32_t groupId, const std::string& element, bool visible,
                        std::optional<int32_t> cycle, std::optional<bool> seriesFlag) {
    if (!document)
        return 0;
    int16_t last = 0;
    forEachMatch(document, groupId, element, [&](ISpectrumDataset* spectrum, LONG position) {
        // Without a cycle every match is switched, and the position of the last one is returned.
        if (!cycle) {
            showSeries(spectrum, visible, seriesFlag.value_or(false));
            last = int16_t(position);
            return;
        }
        // With a cycle, the matches of other cycles are hidden and do not count for the result.
        // For matches at 3, 5 and 7 with cycles 1, 2 and 3, asking for cycle 2 hides 3 and 7 and
        // returns 5.
        if (read<LONG>(spectrum, &ISpectrumDataset::get_Cycle) != *cycle) {
            showSeries(spectrum, false, false);
            return;
        }
        // A given flag decides Visible in place of the visible argument, and SVisible keeps its
        // value.
        if (seriesFlag)
            com::putProperty(seriesOf(spectrum).get(), "Visible", com::Variant(*seriesFlag));
        else
            showSeries(spectrum, visible, false);
        last = int16_t(position);
    });
    // 0 means no match, since positions start at 1.
    return last;
}

int16_t MaxCycleOfGroup(IEDoc* document, int32_t groupId) {
    if (!document)
        return 0;
    const auto datasets = datasetsOf(document);
    const LONG count = countOf(*datasets);
    // Starting from 0 makes 0 the answer for a group without spectra.
    LONG highest = 0;
    for (LONG p = 1; p <= count; ++p) {
        const auto spectrum = itemAt(*datasets, p);
        if (groupIdOf(spectrum.get()) == groupId)
            highest = std::max(highest, read<LONG>(spectrum.get(), &ISpectrumDataset::get_Cycle));
    }
    return vb::CInt(com::Variant(highest));
}

} // namespace viewer

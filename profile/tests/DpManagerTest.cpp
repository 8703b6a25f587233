// The depth profile matrix: binding a document into elements by cycles, the active spectrum and
// the templates with their events, and the composition table of a cycle.
#include "profile/SpectrumUtilities.h"
#include "profile/tests/ProfileFixture.h"

namespace profiletest {
namespace {

using profile::DpEventHandler;
using profile::DpMemberRef;
using profile::TDpManager;

// Records the events of a matrix.
struct Recorder {
    // One vector holds all three kinds of event, coded 0 for active, 1 for template and 2 for
    // spectrum, so a test can also check the order between kinds.
    std::vector<std::pair<int, DpMemberRef>> seen;
    void active(TDpManager&, const DpMemberRef& r) { seen.push_back({0, r}); }
    void changedTemplate(TDpManager&, const DpMemberRef& r) { seen.push_back({1, r}); }
    void spectrum(TDpManager&, const DpMemberRef& r) { seen.push_back({2, r}); }

    // The handlers are bound to this object's address, so the recorder must stay where it is for
    // as long as the matrix may fire.
    void subscribe(TDpManager& m) {
        m.AddEventHandler(DpEventHandler::bind(this, &Recorder::active), TDpManager::ActiveChanged);
        m.AddEventHandler(DpEventHandler::bind(this, &Recorder::changedTemplate),
                          TDpManager::TemplateChanged);
        m.AddEventHandler(DpEventHandler::bind(this, &Recorder::spectrum),
                          TDpManager::SpectrumChanged);
    }
};

// Turns a throw into its message, so a test can compare the exact text. An action that throws
// nothing gives an empty string, which then differs from any expected message. Exceptions not
// derived from std::exception pass through.
std::string failure(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

using DpManagerTest = ProfileTest;

// Element order comes from the document (C 1s is seen first), while the cycles inside an element
// are sorted, so the input order 5, 3, 9 comes back as 3, 5, 9.
TEST_F(DpManagerTest, BindMakesElementsByFirstAppearanceAndCyclesAscending) {
    const auto a5 = FlatSpectrum("C 1s", 5);
    const auto b3 = FlatSpectrum("O 1s", 3);
    const auto a3 = FlatSpectrum("C 1s", 3);
    const auto lower = FlatSpectrum("c 1s", 9); // names differ by case: another element
    const auto a9 = FlatSpectrum("C 1s", 9);
    TDpManager m;
    // The document is a temporary released at the end of this statement, so every later answer
    // must rest on what the matrix itself kept.
    m.Bind(DocumentOf({a5, b3, a3, lower, a9}).get());
    EXPECT_EQ(m.ElemNames(), (std::vector<std::string>{"C 1s", "O 1s", "c 1s"}));
    const TDpManager::cycle_map* cycles = nullptr;
    m.GetCycles("C 1s", &cycles);
    ASSERT_NE(cycles, nullptr);
    std::vector<int32_t> keys;
    for (const auto& entry : *cycles)
        keys.push_back(entry.first);
    EXPECT_EQ(keys, (std::vector<int32_t>{3, 5, 9}));
    // After Bind the template is the lowest cycle of the element, 3, although cycle 5 came first
    // in the document. The active spectrum checked below starts at the same place.
    EXPECT_EQ(m.GetTemplateRef("C 1s"), (DpMemberRef{"C 1s", 3}));
    EXPECT_EQ(m.GetMaxCycleCount(), 3); // a count, not the largest cycle number
    EXPECT_EQ(m.GetCycleNumbers(), (std::set<int32_t>{3, 5, 9}));
    EXPECT_EQ(m.GetActiveSpectrumRef(), (DpMemberRef{"C 1s", 3}));
    // A spectrum is looked up by its object, and the answer is its element name and cycle number.
    EXPECT_EQ(m.GetMemberRef(a9.get()), (DpMemberRef{"C 1s", 9}));
    // The pointer still holds the map of C 1s here, so the null check proves that GetCycles resets
    // it for an unknown element.
    m.GetCycles("N 1s", &cycles);
    EXPECT_EQ(cycles, nullptr);
}

// The slot for a name and cycle holds one spectrum, the first. The duplicate still resolves to
// that slot, so both objects count as members and as the template when the slot is the template.
TEST_F(DpManagerTest, TwoSpectraOfOneNameAndCycleKeepTheFirstAndBothBelong) {
    const auto first = FlatSpectrum("C 1s", 1);
    const auto second = FlatSpectrum("C 1s", 1);
    const auto other = FlatSpectrum("C 1s", 2);
    TDpManager m;
    m.Bind(DocumentOf({first, second, other}).get());
    EXPECT_EQ(m.GetSpectrum("C 1s", 1).get(), first.get());
    EXPECT_EQ(m.GetMemberRef(second.get()), (DpMemberRef{"C 1s", 1}));
    EXPECT_TRUE(m.IsTemplate(first.get()));
    EXPECT_TRUE(m.IsTemplate(second.get()));
    // Moves the template to cycle 2 first, so that choosing the duplicate afterwards has to make a
    // real change back to cycle 1.
    m.SetTemplateSpectrum(other.get());
    m.SetTemplateSpectrum(second.get());
    EXPECT_EQ(m.GetTemplateRef("C 1s").cycle, 1);
    // Choosing the duplicate as template selects its cycle only; the slot goes on returning the
    // first spectrum.
    EXPECT_EQ(m.GetSpectrum("C 1s", 1).get(), first.get());
}

TEST_F(DpManagerTest, UnboundMatrixAnswersAndRaisesAsSpecified) {
    TDpManager m;
    EXPECT_FALSE(m.IsBound());
    EXPECT_EQ(failure([&] { m.GetActiveSpectrumRef(); }),
              "TDpManager::GetActiveSpectrumRef: Not bound");
    // ActivateTemplate needs the active element to know whose template to take, so on an unbound
    // matrix the error carries the name of GetActiveSpectrumRef.
    EXPECT_EQ(failure([&] { m.ActivateTemplate(); }),
              "TDpManager::GetActiveSpectrumRef: Not bound");
    EXPECT_EQ(m.GetMaxCycleCount(), 0);
    EXPECT_FALSE(m.IsPropagated("C 1s"));
    profile::TCompTable table;
    // A stale value: GetCompTable must overwrite the cycle with the one asked for even when there
    // is nothing to tabulate.
    table.cycle = 7;
    m.GetCompTable(1, table);
    EXPECT_EQ(table.cycle, 1);
    EXPECT_TRUE(table.entries.empty());
    // A junk pointer that is compared but never dereferenced. It shows that GetCycles writes null
    // on an unbound matrix instead of leaving the argument as it was.
    const TDpManager::cycle_map* cycles = reinterpret_cast<const TDpManager::cycle_map*>(1);
    m.GetCycles("C 1s", &cycles);
    EXPECT_EQ(cycles, nullptr);
    EXPECT_EQ(failure([&] { m.Bind(DocumentOf({}).get()); }), "TDpManager::Bind: edoc is empty");
}

TEST_F(DpManagerTest, MessagesOfTheOperationsThatNeedAnElement) {
    TDpManager m;
    m.Bind(DocumentOf({FlatSpectrum("X", 1), FlatSpectrum("X", 2)}).get());
    // Each row pairs a call that must fail with its full message. The rows share one matrix and
    // run in order, so a row that succeeded could change the state the later ones rely on. The
    // template is still cycle 1, which has no groups, and that is why PropagateFit of X finds it
    // empty.
    const struct {
        std::function<void()> action;
        const char* message;
    } cases[] = {
        {[&] { m.SetActiveSpectrum("Y", 4); },
         "TDpManager::SetActiveSpectrum: Item Y cycle 4 not found"},
        {[&] { m.GetTemplateRef("Y"); }, "TDpManager::GetTemplateRef: Element Y not found"},
        {[&] { m.SetTemplateSpectrum("Y", 1); },
         "TDpManager::SetTemplateSpectrum: Item Y not found"},
        {[&] { m.SetTemplateSpectrum("X", 3); },
         "TDpManager::SetTemplateSpectrum: Cycle 3 not found in elem X"},
        {[&] { m.SetTemplateSpectrum(FlatSpectrum("X", 1).get()); },
         "TDpManager::SetTemplateSpectrum: spectrum not found"},
        {[&] { m.GetSpectrum("Y", 1); }, "TDpManager::GetSpectrum: element not found Y"},
        {[&] { m.GetSpectrum("X", 7); }, "TDpManager::GetSpectrum: cycle 7 not found in elem X"},
        {[&] { m.PropagateFit("Y"); }, "TDpManager::PropagateFit -- element not found Y"},
        {[&] { m.PropagateFit("X"); }, "Empty template for element X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure(c.action), c.message);
    // The loop compares only the text, so the exception type that callers may catch is checked
    // separately.
    EXPECT_THROW(m.PropagateFit("X"), profile::EEmptyTemplate);
}

TEST_F(DpManagerTest, EventsFireInOrderWithTheNewReference) {
    TDpManager m;
    Recorder r;
    r.subscribe(m);
    r.subscribe(m); // the same handlers again: subscribed once
    const auto x1 = FlatSpectrum("X", 1);
    const auto x2 = FlatSpectrum("X", 2);
    m.Bind(DocumentOf({x1, x2}).get());
    EXPECT_TRUE(r.seen.empty()); // Bind fires nothing
    m.SetActiveSpectrum("X", 7); // a cycle X lacks is stored all the same
    EXPECT_EQ(m.GetActiveSpectrumRef(), (DpMemberRef{"X", 7}));
    EXPECT_EQ(failure([&] { m.GetSpectrum("X", 7); }),
              "TDpManager::GetSpectrum: cycle 7 not found in elem X");
    m.SetTemplateSpectrum("X", 2);
    // Activates the template of the active element, so the reference moves from the absent cycle 7
    // to cycle 2 and an active event follows.
    m.ActivateTemplate();
    m.NotifySpectrumChanged(x1.get());
    // Same name and cycle as x1 but another object. Members are matched by identity, so this event
    // carries the empty reference with cycle 0.
    m.NotifySpectrumChanged(FlatSpectrum("X", 1).get());
    // Five calls give five events. Had the second subscribe added the handlers again, each entry
    // would appear twice.
    const std::vector<std::pair<int, DpMemberRef>> expected{
        {0, {"X", 7}}, {1, {"X", 2}}, {0, {"X", 2}}, {2, {"X", 1}}, {2, {"", 0}}};
    EXPECT_EQ(r.seen, expected);
}

TEST_F(DpManagerTest, SelectFittedTemplateNeedsExactlyOneFittedCycle) {
    TDpManager m;
    Recorder r;
    r.subscribe(m);
    const auto x1 = FlatSpectrum("X", 1);
    const auto x2 = FlatSpectrum("X", 2);
    const auto x3 = FlatSpectrum("X", 3);
    m.Bind(DocumentOf({x1, x2, x3}).get());
    // No cycle has a group yet, so there is nothing to select and the template stays where it was.
    EXPECT_FALSE(m.SelectFittedTemplate("X"));
    // An area group is enough for a cycle to count as fitted here; no peak fit is needed.
    AreaPeak(x2.get(), 10, 30);
    EXPECT_TRUE(m.SelectFittedTemplate("X"));
    EXPECT_EQ(m.GetTemplateRef("X").cycle, 2);
    AreaPeak(x3.get(), 10, 30);
    // With cycles 2 and 3 both fitted the choice is ambiguous, so the call returns false rather
    // than picking one. An unknown element also gives false, not an exception.
    EXPECT_FALSE(m.SelectFittedTemplate("X"));
    EXPECT_FALSE(m.SelectFittedTemplate("Y"));
    // Of the four calls only the successful one fired, which shows that a refused selection leaves
    // the template alone.
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen.front(), (std::pair<int, DpMemberRef>{1, {"X", 2}}));
}

// A peak with an area and a cross-section, its exponent 0 (no energy correction).
void quantify(IPeak* peak, double area, double sigma, const std::string& chemicalId) {
    com::check(peak->put_Area(area));
    com::check(peak->put_SensitivityFactor(sigma));
    com::check(peak->put_SensFactorExp(0));
    com::check(peak->put_SrcEnergy(1486.6));
    com::check(peak->put_ChemicalID(com::Bstr(chemicalId).get()));
}

TEST_F(DpManagerTest, CompTableUsesTheOneFormulaOverTheCyclesPresent) {
    const auto c5 = FlatSpectrum("C 1s", 5);
    const auto o5 = FlatSpectrum("O 1s", 5);
    const auto o6 = FlatSpectrum("O 1s", 6);
    com::check(o5->put_NScans(2)); // twice the scans: half the relative area
    TDpManager m;
    m.Bind(DocumentOf({c5, o5, o6}).get());
    std::string line = "C 1s";
    // The identifier given to the first peak is the table index of C 1s written as text. The
    // composition table must turn it back into the line name, which is what lineName is checked
    // against below.
    const scofield::ScEntry* entry = nullptr;
    ASSERT_TRUE(profile::GetSharedLookup().FindLine(line, &entry));
    quantify(AreaPeak(c5.get(), 5, 20).get(), 100, 1, std::to_string(entry->Index));
    // A free-text identifier is its own label, and the rows after it stay.
    quantify(AreaPeak(c5.get(), 25, 40).get(), 300, 1, "C-O");
    quantify(AreaPeak(o5.get(), 5, 20).get(), 400, 2, "");
    quantify(AreaPeak(o6.get(), 5, 20).get(), 50, 1, "");

    profile::TCompTable table;
    m.GetCompTable(5, table); // a cycle number beyond the largest count of cycles
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_TRUE(table.problems.empty());
    EXPECT_EQ(table.entries[0].lineName, "C 1s");
    EXPECT_EQ(table.entries[1].lineName, "C-O");
    EXPECT_EQ(table.entries[2].lineName, "");
    // The relative area is the area divided by scans and by sensitivity: 100 and 300 for the
    // carbon peaks, and 400 / 2 / 2 = 100 for oxygen. The sum is 500, hence 20, 60 and 20 percent.
    EXPECT_DOUBLE_EQ(table.entries[0].relArea, 100);
    EXPECT_DOUBLE_EQ(table.entries[2].relArea, 400.0 / 2 / 2);
    EXPECT_DOUBLE_EQ(table.entries[2].adjSens, 2);
    EXPECT_DOUBLE_EQ(table.entries[0].atomPct, 20);
    EXPECT_DOUBLE_EQ(table.entries[1].atomPct, 60);
    EXPECT_DOUBLE_EQ(table.entries[2].atomPct, 20);

    // The same table object is passed again, so its three old rows must be replaced, not added to.
    // The only row left makes up the whole 100 percent.
    m.GetCompTable(6, table); // only the element that has the cycle
    ASSERT_EQ(table.entries.size(), 1u);
    EXPECT_DOUBLE_EQ(table.entries[0].atomPct, 100);
    m.GetCompTable(1, table);
    EXPECT_TRUE(table.entries.empty());
}

TEST_F(DpManagerTest, CompTableOfZeroAreasKeepsZeroPercents) {
    const auto c1 = FlatSpectrum("C 1s", 1);
    TDpManager m;
    // The O 1s spectrum has no peaks and so gives no row, which leaves a single entry.
    m.Bind(DocumentOf({c1, FlatSpectrum("O 1s", 1)}).get());
    quantify(AreaPeak(c1.get(), 5, 20).get(), 0, 1, "");
    profile::TCompTable table;
    m.GetCompTable(1, table);
    ASSERT_EQ(table.entries.size(), 1u);
    // The total area is 0 here, so dividing by it would give a NaN, which would fail this
    // comparison.
    EXPECT_EQ(table.entries[0].atomPct, 0);
}

} // namespace
} // namespace profiletest

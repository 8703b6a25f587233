// The document loaders on a project database made from the template: documents written by the
// writer and rows written by hand, read back with their graph objects.
#include "Viewer/ViewerState.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/tests/FakeDispatch.h"
#include "Viewer/tests/ProjectDatabaseFixture.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Conversions.h"

#include <functional>
#include <map>
#include <utility>

namespace {

using storetest::longArray;
using viewertest::FakeDispatch;
using Members = std::vector<std::pair<const char*, com::Variant>>;
using Object = com::ComPtr<IDispatch>;

template <typename I> com::ComPtr<I> makeLoaded(const char* progId) {
    return com::createInstance<I>(std::string(progId));
}

template <typename I> Object dispatchOf(const com::ComPtr<I>& object) {
    return object.template query<IDispatch>();
}

using com::sameObject;

IUnknown* objectIn(const com::Variant& v) {
    return v.vt == VT_DISPATCH ? v.pdispVal : v.vt == VT_UNKNOWN ? v.punkVal : nullptr;
}

// A value as text, arrays element by element.
std::string shown(const com::Variant& v) {
    if (!(v.vt & VT_ARRAY))
        return v.vt == VT_NULL ? "Null" : vb::CStr(v);
    SAFEARRAY* array = v.parray;
    VARTYPE element = VT_EMPTY;
    com::check(SafeArrayGetVartype(array, &element));
    LONG low = 0;
    LONG high = -1;
    com::check(SafeArrayGetLBound(array, 1, &low));
    com::check(SafeArrayGetUBound(array, 1, &high));
    std::string out = "{";
    for (LONG i = low; i <= high; ++i) {
        com::Variant item;
        if (element == VT_VARIANT) {
            com::check(SafeArrayGetElement(array, &i, item.out()));
        } else {
            item.vt = element;
            com::check(SafeArrayGetElement(array, &i, &item.lVal));
        }
        out += (i > low ? "," : "") + vb::CStr(item);
    }
    return out + "}";
}

void set(IDispatch* object, const Members& members) {
    for (const auto& [name, value] : members)
        com::putProperty(object, name, value);
}

void expectMembers(IDispatch* object, const Members& members, const std::string& what) {
    for (const auto& [name, value] : members)
        EXPECT_EQ(shown(com::getProperty(object, name)), shown(value)) << what << "." << name;
}

std::vector<Object> itemsOf(IDispatch* owner, const char* collection) {
    const com::Variant list = com::getProperty(owner, collection);
    std::vector<Object> items;
    const LONG count = com::getProperty(list.pdispVal, "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const std::array<com::Variant, 1> index{com::Variant(i)};
        items.emplace_back(com::getProperty(list.pdispVal, "Item", index).pdispVal);
    }
    return items;
}

LONG countOf(IDispatch* owner, const char* collection) {
    return static_cast<LONG>(itemsOf(owner, collection).size());
}

com::Variant property(IDispatch* owner, const char* name) {
    const com::Variant list = com::getProperty(owner, "Properties");
    const std::array<com::Variant, 1> index{com::Variant(name)};
    try {
        return com::getProperty(list.pdispVal, "Item", index);
    } catch (const com::Error&) {
        return com::Variant();
    }
}

// The members of the graph objects the loaders fill.
const std::map<std::string, std::vector<const char*>>& graphMembers() {
    static const std::map<std::string, std::vector<const char*>> members = {
        {"Spectrum", {"spec", "SVisible", "GSControl", "cdoc", "Visible"}},
        {"BackGround", {"BackGrnd", "GSControl", "gsc", "Visible"}},
        {"peakobj", {"pk", "spec", "GSControl", "gsc", "Visible"}},
        {"Gtext", {"viewer", "GSControl", "ParentAnnot", "spec", "parent"}}};
    return members;
}

enum class Loader { Raw, Reduced, Reload };

class DocumentLoaderTest : public storetest::ProjectDatabaseTest {
protected:
    DocumentLoaderTest() {
        m_previous = ui::setService(m_boxes);
        viewer::ResetViewerState();
        viewer::viewerState().newGraphObject = [this](const std::string& className) {
            auto object = FakeDispatch::create();
            for (const char* member : graphMembers().at(className))
                object->addProperty(member);
            if (className == "Spectrum")
                object->addMethod("DataUpdate");
            m_made.emplace_back(className, object);
            return Object(object.get());
        };
        m_view->addProperty("miGSControl", com::Variant(static_cast<IDispatch*>(m_chart.get())));
    }
    ~DocumentLoaderTest() override {
        // The graph objects and the model objects hold each other.
        for (const auto& [className, object] : m_made) {
            for (const char* member : graphMembers().at(className))
                object->addProperty(member);
        }
        m_view->addProperty("CSpectrum");
        viewer::ResetViewerState();
        ui::setService(m_previous);
    }

    std::string path() const { return m_path; }

    // A group row whose region lies within the four counts of the fixture's spectra.
    static storetest::Row fittingGroupRow(int32_t datasetId) {
        return with(groupRow(datasetId), {{"LowBEIndex", com::Variant(LONG(3))},
                                          {"HighBEIndex", com::Variant(LONG(1))}});
    }

    // A new project database from the template in place of the fixture's.
    void freshDatabase(const std::string& name) {
        db->Close();
        m_path = (m_dir / name).string();
        serialize::schema::TemplateDatabase::Create(m_path);
        db = dao::DBEngine::instance().OpenDatabase(m_path);
    }

    // The graph object in a model object's ObjectRef; null when it holds none of ours.
    FakeDispatch* graphOf(IDispatch* model) const {
        const com::Variant ref = com::getProperty(model, "ObjectRef");
        for (const auto& [className, object] : m_made) {
            if (sameObject(objectIn(ref), object.get()))
                return object.get();
        }
        return nullptr;
    }

    int made(const std::string& className) const {
        int n = 0;
        for (const auto& entry : m_made)
            n += entry.first == className ? 1 : 0;
        return n;
    }

    static void expectHolds(FakeDispatch& graph, const char* member, IUnknown* object) {
        EXPECT_TRUE(sameObject(objectIn(graph.value(member)), object)) << member;
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& q : m_boxes->questions())
            out.push_back(q.text);
        return out;
    }

    // Runs a loader into a new document (view loaders) or a new collection (reload).
    DATE load(Loader loader, const std::string& project = "Proj",
              const std::string& experiment = "Exp") {
        switch (loader) {
        case Loader::Raw:
            return LoadSaveDoc::LoadRawDocument(m_view.get(), m_doc, path(), project, experiment);
        case Loader::Reduced:
            return LoadSaveDoc::LoadReducedDocument(m_view.get(), m_doc, path(), project,
                                                    experiment);
        case Loader::Reload:
            return LoadSaveDoc::ReloadRawDocument(m_collection, path(), project, experiment,
                                                  m_view.get());
        }
        return 0;
    }

    // The spectra the last load filled.
    std::vector<Object> spectra() const {
        if (m_doc)
            return itemsOf(dispatchOf(m_doc).get(), "Datasets");
        std::vector<Object> out;
        const LONG count = com::getProperty(m_collection.get(), "Count").toLong();
        for (LONG i = 1; i <= count; ++i) {
            const std::array<com::Variant, 1> index{com::Variant(i)};
            out.emplace_back(com::getProperty(m_collection.get(), "Item", index).pdispVal);
        }
        return out;
    }

    std::shared_ptr<ui::ScriptedMessageService> m_boxes =
        std::make_shared<ui::ScriptedMessageService>();
    std::shared_ptr<ui::MessageService> m_previous;
    com::ComPtr<FakeDispatch> m_chart = FakeDispatch::create();
    com::ComPtr<FakeDispatch> m_view = FakeDispatch::create({"CSpectrum"});
    std::vector<std::pair<std::string, com::ComPtr<FakeDispatch>>> m_made;
    std::string m_path = (m_dir / "Project.mdb").string();
    com::ComPtr<IEDoc> m_doc;
    Object m_collection;
};

// ---- A document written by the writer, read back --------------------------------------------

Members spectrumMembers(int i) {
    return {{"Data", longArray({10 + i, 20, 30, 40})},
            {"Name", com::Variant(i == 0 ? "C 1s" : "O 1s")},
            {"History", com::Variant("hist")},
            {"Comment", com::Variant("comm " + std::to_string(i))},
            {"SOperator", com::Variant("ann")},
            {"LowBe", com::Variant(280.5 + i)},
            {"CenterBE", com::Variant(285.25)},
            {"StartTime", com::Variant(DATE(45000.5))},
            {"EndTime", com::Variant(DATE(45000.75))},
            {"Resolution", com::Variant(LONG(3))},
            {"Xray", com::Variant(LONG(2))},
            {"SpotSize", com::Variant(LONG(100))},
            {"Sig", com::Variant(true)},
            {"Dither", com::Variant(i == 0)},
            {"GroupID", com::Variant(LONG(4001 + i))},
            {"Hlin", com::Variant(true)},
            {"NScans", com::Variant(LONG(5))},
            {"DBe", com::Variant(0.5)},
            {"DataType", com::Variant(LONG(0))},
            {"Method", com::Variant("m")},
            {"Recipe", com::Variant("rec")},
            {"Template", com::Variant("tpl")},
            {"ScriptLineNumber", com::Variant(LONG(12 + i))},
            {"Tag", com::Variant("tag")},
            {"IsScanned", com::Variant(true)},
            {"Region", com::Variant("reg")},
            {"DwellMs", com::Variant(LONG(50))},
            {"FGeV", com::Variant(2.5)},
            {"DetWidth", com::Variant(1.5)},
            {"Visible", com::Variant(i == 0)},
            {"Cycle", com::Variant(LONG(3 + i))},
            {"YOffset", com::Variant(1.0)},
            {"YScale", com::Variant(2.0)},
            {"SensFactorExp", com::Variant(0.6)},
            {"XShift", com::Variant(0.25)}};
}

const Members spectrumProperties = {{"Color", com::Variant(LONG(255))},
                                    {"LineStyle", com::Variant(SHORT(2))},
                                    {"EtchTime", com::Variant(DATE(45001.25))},
                                    {"SrcEnergy", com::Variant(1486.6)}};

const Members groupMembers = {{"LowBEIndex", com::Variant(LONG(3))},
                              {"MidBEIndex", com::Variant(LONG(2))},
                              {"HighBEIndex", com::Variant(LONG(1))},
                              {"Area", com::Variant(99.5)},
                              {"MultFlag", com::Variant(true)},
                              {"BackgroundType", com::Variant(LONG(1))},
                              {"BackgroundDataType", com::Variant(LONG(0))},
                              {"BackgroundYValues", longArray({1, 2, 3})},
                              {"CompositeDataType", com::Variant(LONG(0))},
                              {"WasFitted", com::Variant(true)},
                              {"Chisquare", com::Variant(1.5)},
                              {"NumIterations", com::Variant(LONG(7))},
                              {"CompositeArray", longArray({4, 5, 6})}};

Members peakMembers(int i) {
    return {{"DisplayName", com::Variant(i == 0 ? "C-C" : "C-O")},
            {"ChemicalID", com::Variant("graphite")},
            {"Be", com::Variant(284.6 + i)},
            {"IsFitted", com::Variant(i == 0)},
            {"Fwhm", com::Variant(1.2)},
            {"Height", com::Variant(1000.0)},
            {"Area", com::Variant(1500.0)},
            {"GaussPct", com::Variant(80.0)},
            {"SensitivityFactor", com::Variant(1.5)},
            {"AsymmPct", com::Variant(5.0)},
            {"SrcEnergy", com::Variant(1486.6)},
            {"SensFactorExp", com::Variant(0.6)},
            {"EnvDataType", com::Variant(LONG(0))},
            {"IsIncluded", com::Variant(i == 0)}};
}

const Members constraintMembers = {
    {"PkParam", com::Variant(LONG(1))},         {"IsFixed", com::Variant(true)},
    {"MasterPeakParam", com::Variant(LONG(2))}, {"RelationType", com::Variant(LONG(1))},
    {"ConstValue", com::Variant(0.5)},          {"Tag", com::Variant("ct")}};

Members annotationMembers(const char* caption) {
    return {{"BeCoord", com::Variant(284.0)},     {"YCoord", com::Variant(LONG(10))},
            {"XOffset", com::Variant(1.5)},       {"YOffset", com::Variant(LONG(2))},
            {"Caption", com::Variant(caption)},   {"Angle", com::Variant(LONG(90))},
            {"FontName", com::Variant("Arial")},  {"Color", com::Variant(LONG(255))},
            {"FontSize", com::Variant(LONG(14))}, {"Alignment", com::Variant(LONG(2))},
            {"Attribute", com::Variant(LONG(1))}};
}

const Members loadEnvelope = {{"EnvelopeArray", longArray({7, 8, 9})}};

class ReducedRoundTripTest : public DocumentLoaderTest {
protected:
    // Two spectra, each with an annotation and one group of two peaks; the first peak has an
    // annotation and a constraint.
    com::ComPtr<IEDoc> document() {
        auto doc = newDocument();
        const Object d = dispatchOf(doc);
        set(d.get(), {{"DocName", com::Variant("Proj")},
                      {"DocDate", com::Variant(DATE(45010.5))},
                      {"DocPath", com::Variant(path())}});
        add(d.get(), "Experiment", com::Variant("Exp"));
        for (int i = 0; i < 2; ++i) {
            auto s = makeLoaded<ISpectrumDataset>("MirlReduce.SpectrumDataset");
            const Object sd = dispatchOf(s);
            set(sd.get(), spectrumMembers(i));
            for (const auto& [name, value] : spectrumProperties)
                add(sd.get(), name, value);
            addTo(sd.get(), "Annotations", annotation("spectrum " + std::to_string(i)));
            auto g = makeLoaded<ICompositionGroup>("MirlReduce.CompositionGroup");
            const Object gd = dispatchOf(g);
            set(gd.get(), groupMembers);
            add(gd.get(), "XPSLine", com::Variant("C 1s"));
            for (int p = 0; p < 2; ++p) {
                auto peak = makeLoaded<IPeak>("MirlReduce.Peak");
                const Object pd = dispatchOf(peak);
                set(pd.get(), peakMembers(p));
                if (p == 0) {
                    set(pd.get(), loadEnvelope);
                    addTo(pd.get(), "Annotations", annotation("peak"));
                    auto c = makeLoaded<IPeakFitConstraint>("MirlReduce.PeakFitConstraint");
                    set(dispatchOf(c).get(), constraintMembers);
                    addTo(pd.get(), "Constraints", dispatchOf(c));
                }
                addTo(gd.get(), "Peaks", pd);
            }
            addTo(sd.get(), "CompositionGroups", gd);
            addTo(d.get(), "Datasets", sd);
        }
        return doc;
    }

    static Object annotation(const std::string& caption) {
        const Object a = dispatchOf(makeLoaded<IAnnotation>("MirlReduce.Annotation"));
        set(a.get(), annotationMembers(caption.c_str()));
        return a;
    }

    static void add(IDispatch* owner, const char* name, const com::Variant& value) {
        const com::Variant list = com::getProperty(owner, "Properties");
        const com::Variant args[] = {com::Variant(name), value};
        com::callMethod(list.pdispVal, "Add", args);
    }

    static void addTo(IDispatch* owner, const char* collection, const Object& item) {
        const com::Variant list = com::getProperty(owner, collection);
        const com::Variant args[] = {com::Variant(item.get())};
        com::callMethod(list.pdispVal, "Add", args);
    }

    // What the two writers store differently.
    struct Written {
        const char* spectrumTag;
        const char* crossSec;
        bool constraintTag;
    };
    static constexpr Written newer{"tag", "1.5", true};
    static constexpr Written older{"", "Null", false};

    static Members without(Members members, const char* name) {
        std::erase_if(members, [&](const auto& m) { return std::string(m.first) == name; });
        return members;
    }

    // Every member the readers read back, and the links of each object to its parent.
    void expectDocument(IDispatch* doc, const Written& written) {
        const auto loaded = itemsOf(doc, "Datasets");
        ASSERT_EQ(loaded.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const std::string what = "spectrum " + std::to_string(i);
            IDispatch* s = loaded[static_cast<std::size_t>(i)].get();
            expectMembers(s, without(spectrumMembers(i), "Tag"), what);
            EXPECT_EQ(vb::CStr(com::getProperty(s, "Tag")), written.spectrumTag) << what;
            expectMembers(s,
                          {{"ProjectName", com::Variant("Proj")},
                           {"ExperimentName", com::Variant("Exp")},
                           {"IsTemp", com::Variant(false)}},
                          what);
            for (const auto& [name, value] : spectrumProperties)
                EXPECT_EQ(shown(property(s, name)), shown(value)) << what << " " << name;
            const auto notes = itemsOf(s, "Annotations");
            ASSERT_EQ(notes.size(), 1u) << what;
            expectAnnotation(notes[0].get(), "spectrum " + std::to_string(i), 0);

            const auto groups = itemsOf(s, "CompositionGroups");
            ASSERT_EQ(groups.size(), 1u) << what;
            IDispatch* g = groups[0].get();
            expectMembers(g, groupMembers, what + " group");
            EXPECT_EQ(shown(property(g, "XPSLine")), "C 1s");
            const auto peaks = itemsOf(g, "Peaks");
            ASSERT_EQ(peaks.size(), 2u) << what;
            for (int p = 0; p < 2; ++p) {
                IDispatch* peak = peaks[static_cast<std::size_t>(p)].get();
                const std::string pw = what + " peak " + std::to_string(p);
                expectMembers(peak, peakMembers(p), pw);
                EXPECT_EQ(com::getProperty(peak, "PeakGroupID").toLong(),
                          com::getProperty(g, "ID").toLong())
                    << pw;
                EXPECT_EQ(shown(property(peak, "CrossSec")), written.crossSec) << pw;
                EXPECT_EQ(countOf(peak, "Annotations"), p == 0 ? 1 : 0) << pw;
                EXPECT_EQ(countOf(peak, "Constraints"), p == 0 ? 1 : 0) << pw;
            }
            IDispatch* first = peaks[0].get();
            expectMembers(first, loadEnvelope, what);
            expectAnnotation(itemsOf(first, "Annotations")[0].get(), "peak", 1);
            const Object c = itemsOf(first, "Constraints")[0];
            expectMembers(c.get(),
                          written.constraintTag ? constraintMembers
                                                : without(constraintMembers, "Tag"),
                          what + " constraint");
            EXPECT_EQ(objectIn(com::getProperty(c.get(), "MasterPeak")), nullptr);
        }
    }

    static void expectAnnotation(IDispatch* a, const std::string& caption, LONG type) {
        expectMembers(a, annotationMembers(caption.c_str()), caption);
        expectMembers(a,
                      {{"ParentObjectType", com::Variant(type)}, {"Visible", com::Variant(true)}},
                      caption);
    }
};

TEST_F(ReducedRoundTripTest, ReadsBackEveryMemberTheWriterWrote) {
    auto saved = document();
    LoadSaveDoc::SaveDocument({saved.get(), ""});
    ASSERT_TRUE(texts().empty()) << texts()[0];

    EXPECT_EQ(load(Loader::Reduced), DATE(45010.5));
    EXPECT_TRUE(texts().empty()) << texts()[0];
    ASSERT_TRUE(m_doc);
    const Object doc = dispatchOf(m_doc);
    expectMembers(doc.get(),
                  {{"DocName", com::Variant("Proj")},
                   {"DocDate", com::Variant(DATE(45010.5))},
                   {"DocPath", com::Variant(path())}},
                  "document");
    EXPECT_EQ(shown(property(doc.get(), "Experiment")), "Exp");
    EXPECT_EQ(shown(property(doc.get(), "ScriptCopyID")), "-1");
    expectDocument(doc.get(), newer);

    // Each spectrum is drawn and made current in turn; groups and peaks are left to the view.
    const auto loaded = spectra();
    for (const auto& s : loaded) {
        FakeDispatch* graph = graphOf(s.get());
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->log(),
                  (std::vector<std::string>{"put SVisible", "put spec", "put GSControl", "put cdoc",
                                            "call DataUpdate"}));
        expectHolds(*graph, "spec", s.get());
        expectHolds(*graph, "cdoc", m_view.get());
        expectHolds(*graph, "GSControl", m_chart.get());
        EXPECT_EQ(shown(graph->value("SVisible")), shown(com::getProperty(s.get(), "Visible")));
    }
    EXPECT_TRUE(sameObject(objectIn(m_view->value("CSpectrum")), loaded.back().get()));
    EXPECT_EQ(made("Spectrum"), 2);
    EXPECT_EQ(made("BackGround"), 0);
    EXPECT_EQ(made("peakobj"), 0);
    EXPECT_EQ(made("Gtext"), 4);
}

// ---- The raw loaders on rows written by hand ------------------------------------------------

class RawRowsTest : public DocumentLoaderTest {
protected:
    // A raw spectrum of the experiment with one group of one peak (with a constraint and an
    // annotation) and a spectrum annotation.
    int32_t rawSpectrum(const storetest::Row& changes = {}) {
        const int32_t s = insert("RawDataSets", with(spectrumRow(), changes), "ID");
        const int32_t g = insert("RawCompositionGroups", fittingGroupRow(s), "CompositionGroupID");
        const int32_t p = insert("RawPeakList", peakRow(g), "PeakID");
        insert("PeakFitConstraints", constraintRow(p), "constraintid");
        insert("Annotations", annotationRow(s, 0), "annotationid");
        insert("Annotations", annotationRow(p, 1), "annotationid");
        return s;
    }
};

TEST_F(RawRowsTest, TheRawLoadSetsUpEveryGraphObject) {
    rawSpectrum({{"Method", com::Variant("depth PROFILE")},
                 {"DocID", com::Variant(LONG(7))},
                 {"Experiment Comment", com::Variant("first")},
                 {"ScriptCopyID", com::Variant(LONG(12))},
                 {"DocDate", com::Variant(DATE(45020.0))}});
    rawSpectrum({{"Visible", com::Variant(false)}});
    rawSpectrum();

    EXPECT_EQ(load(Loader::Raw), DATE(45020.0));
    EXPECT_TRUE(texts().empty()) << texts()[0];
    const Object doc = dispatchOf(m_doc);
    expectMembers(doc.get(),
                  {{"DocID", com::Variant(LONG(7))},
                   {"DocName", com::Variant("Proj")},
                   {"DocDescription", com::Variant("first")}},
                  "document");
    EXPECT_EQ(shown(property(doc.get(), "ScriptCopyID")), "12");

    const auto loaded = spectra();
    ASSERT_EQ(loaded.size(), 3u);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        IDispatch* s = loaded[i].get();
        const bool visible = i != 1;
        FakeDispatch* graph = graphOf(s);
        ASSERT_NE(graph, nullptr);
        EXPECT_EQ(graph->log(),
                  (std::vector<std::string>{"put spec", "put SVisible", "put GSControl", "put cdoc",
                                            "put Visible"}));
        expectHolds(*graph, "spec", s);
        expectHolds(*graph, "GSControl", m_chart.get());
        expectHolds(*graph, "cdoc", m_view.get());
        EXPECT_EQ(shown(graph->value("SVisible")), shown(com::Variant(visible)));
        // The depth profile's series stays hidden.
        EXPECT_EQ(shown(graph->value("Visible")), shown(com::Variant(visible && i != 0)));

        const Object g = itemsOf(s, "CompositionGroups").at(0);
        FakeDispatch* background = graphOf(g.get());
        ASSERT_NE(background, nullptr);
        expectHolds(*background, "BackGrnd", g.get());
        expectHolds(*background, "GSControl", m_chart.get());
        expectHolds(*background, "gsc", m_view.get());
        EXPECT_EQ(shown(background->value("Visible")), shown(com::Variant(visible)));

        const Object p = itemsOf(g.get(), "Peaks").at(0);
        FakeDispatch* peak = graphOf(p.get());
        ASSERT_NE(peak, nullptr);
        expectHolds(*peak, "pk", p.get());
        expectHolds(*peak, "spec", s);
        expectHolds(*peak, "GSControl", m_chart.get());
        expectHolds(*peak, "gsc", m_view.get());
        EXPECT_EQ(shown(peak->value("Visible")), shown(com::Variant(visible)));
        const Object c = itemsOf(p.get(), "Constraints").at(0);
        EXPECT_EQ(objectIn(com::getProperty(c.get(), "MasterPeak")), nullptr);

        const Object a = itemsOf(s, "Annotations").at(0);
        FakeDispatch* text = graphOf(a.get());
        ASSERT_NE(text, nullptr);
        expectHolds(*text, "viewer", m_view.get());
        expectHolds(*text, "GSControl", m_chart.get());
        expectHolds(*text, "ParentAnnot", a.get());
        expectHolds(*text, "spec", s);
        expectHolds(*text, "parent", s);

        const Object pa = itemsOf(p.get(), "Annotations").at(0);
        FakeDispatch* peakText = graphOf(pa.get());
        ASSERT_NE(peakText, nullptr);
        expectHolds(*peakText, "viewer", m_view.get());
        expectHolds(*peakText, "ParentAnnot", pa.get());
        expectHolds(*peakText, "spec", s);
        expectHolds(*peakText, "parent", p.get());
    }
    EXPECT_EQ(m_view->value("CSpectrum").vt, VT_EMPTY) << "the raw load draws nothing";
}

TEST_F(RawRowsTest, TheReloadAddsToTheCollectionItWasGiven) {
    const int32_t other = rawSpectrum({{"Experiment Name", com::Variant("Other")}});
    rawSpectrum({{"Region", com::Variant("")}});
    auto existing = makeLoaded<ISpectrumDataset>("MirlReduce.SpectrumDataset");
    com::check(existing->put_ID(other));
    com::check(existing->put_Data(longArray({1, 2, 3, 4})));
    m_collection = dispatchOf(vb::NewCollection());
    const com::Variant item[] = {com::Variant(dispatchOf(existing).get())};
    com::callMethod(m_collection.get(), "Add", item);

    EXPECT_EQ(load(Loader::Reload), DATE(0));
    EXPECT_TRUE(texts().empty()) << texts()[0];
    const auto loaded = spectra();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(sameObject(loaded[0].get(), existing.get()));
    EXPECT_EQ(vb::CStr(com::getProperty(loaded[1].get(), "Region")), "12") << "the script line";
    for (const auto& s : loaded) {
        EXPECT_EQ(countOf(s.get(), "CompositionGroups"), 1);
        EXPECT_EQ(countOf(s.get(), "Annotations"), 1);
        EXPECT_EQ(graphOf(s.get()), nullptr);
        FakeDispatch* text = graphOf(itemsOf(s.get(), "Annotations").at(0).get());
        ASSERT_NE(text, nullptr);
        expectHolds(*text, "viewer", m_view.get());
    }
    EXPECT_EQ(made("Spectrum") + made("BackGround") + made("peakobj"), 0);
    EXPECT_EQ(made("Gtext"), 4);
}

TEST_F(RawRowsTest, NamesWithASingleQuoteSelectExactlyTheirRows) {
    for (const auto& [project, experiment] :
         {std::pair{"O'Brien", "Tom's"}, std::pair{"O'Brien", "Tom"}, std::pair{"OBrien", "Tom's"},
          std::pair{"O'Brien", "Tom's"}}) {
        const storetest::Row names = {{"Project Name", com::Variant(project)},
                                      {"Experiment Name", com::Variant(experiment)}};
        insert("RawDataSets", with(spectrumRow(), names), "ID");
        insert("DataSets", with(spectrumRow(), names), "ID");
    }
    for (const Loader loader : {Loader::Raw, Loader::Reduced, Loader::Reload}) {
        m_doc = nullptr;
        m_collection = nullptr;
        load(loader, "O'Brien", "Tom's");
        EXPECT_EQ(spectra().size(), 2u) << static_cast<int>(loader);
    }
    EXPECT_TRUE(texts().empty()) << texts()[0];
}

TEST_F(RawRowsTest, AnExperimentWithoutSpectraIsNotFound) {
    rawSpectrum();
    for (const char* query : {"qryRawCompGroups", "qryCompGroups"})
        db->QueryDefs().Delete(query); // a child query opened would ask
    const struct {
        Loader loader;
        bool told;
    } cases[] = {{Loader::Raw, false}, {Loader::Reduced, true}, {Loader::Reload, true}};
    for (const auto& c : cases) {
        m_doc = nullptr;
        m_collection = nullptr;
        const std::size_t before = texts().size();
        EXPECT_EQ(load(c.loader, "Proj", "None"), DATE(0));
        const auto asked = texts();
        ASSERT_EQ(asked.size() - before, c.told ? 1u : 0u) << static_cast<int>(c.loader);
        if (c.told) {
            EXPECT_EQ(asked.back(), "Error: Could not find document.");
            EXPECT_EQ(m_boxes->questions().back().buttons, ui::Buttons::Ok);
        }
        EXPECT_TRUE(spectra().empty());
    }
}

TEST_F(RawRowsTest, WithoutTheDatabaseOrItsSpectrumQueryNothingIsLoaded) {
    rawSpectrum();
    db->QueryDefs().Delete("qrytbldatasets");
    const std::string project = path();
    const struct {
        Loader loader;
        std::string path;
    } cases[] = {{Loader::Raw, (m_dir / "None.mdb").string()},
                 {Loader::Reduced, project},
                 {Loader::Reload, (m_dir / "None.mdb").string()}};
    for (const auto& c : cases) {
        m_doc = nullptr;
        m_collection = nullptr;
        m_path = c.path;
        const std::size_t before = texts().size();
        EXPECT_EQ(load(c.loader), DATE(0));
        const auto asked = texts();
        ASSERT_EQ(asked.size(), before + 1) << static_cast<int>(c.loader);
        const std::string leading =
            "An error occured while attempting to load the DataSets.  The error was ";
        const std::string closing = ".  It is not possible to continue.";
        EXPECT_EQ(asked.back().substr(0, leading.size()), leading);
        EXPECT_EQ(asked.back().substr(asked.back().size() - closing.size()), closing);
        EXPECT_TRUE(spectra().empty());
    }
}

// ---- The questions of the loaders -----------------------------------------------------------

// Three spectra; the first has two groups and two annotations, its first group two peaks, and
// its first peak two constraints and two annotations. Each case spoils the first of a pair.
class LoaderQuestionsTest : public DocumentLoaderTest {
protected:
    void fill(const std::string& prefix) {
        const std::string groups = prefix + "CompositionGroups";
        const std::string peaks = prefix + "PeakList";
        const storetest::Row dated =
            with(spectrumRow(), {{"DocDate", com::Variant(DATE(45030.0))}});
        const int32_t s1 = insert(prefix + "DataSets", dated, "ID");
        insert(prefix + "DataSets", with(dated, {{"name", com::Variant("S2")}}), "ID");
        insert(prefix + "DataSets", with(dated, {{"name", com::Variant("S3")}}), "ID");
        const int32_t g1 = insert(groups, fittingGroupRow(s1), "CompositionGroupID");
        insert(groups, fittingGroupRow(s1), "CompositionGroupID");
        const int32_t p1 = insert(peaks, peakRow(g1), "PeakID");
        insert(peaks, peakRow(g1), "PeakID");
        for (int i = 0; i < 2; ++i) {
            insert("PeakFitConstraints", constraintRow(p1), "constraintid");
            insert("Annotations", annotationRow(s1, 0), "annotationid");
            insert("Annotations", annotationRow(p1, 1), "annotationid");
        }
    }

    IDispatch* first(const char* collection, IDispatch* owner) {
        m_keep.push_back(itemsOf(owner, collection).at(0));
        return m_keep.back().get();
    }
    IDispatch* firstSpectrum() {
        m_keep.push_back(spectra().at(0));
        return m_keep.back().get();
    }
    IDispatch* firstPeak() { return first("Peaks", first("CompositionGroups", firstSpectrum())); }

    std::vector<Object> m_keep;
};

TEST_F(LoaderQuestionsTest, YesSkipsWhatCannotBeReadAndNoStops) {
    using Measure = std::function<LONG()>;
    const std::string rowText = "The database my be corrupted.  Would you like to continue and "
                                "attempt to load anything possible?";
    const std::string groupText = "An error was detected while trying to read a Composition "
                                  "Group.  " +
                                  rowText;
    struct Case {
        const char* situation;
        Loader loader;
        std::string spoil; // a statement, or "drop " and a stored query
        std::string question;
        Measure measure;
        LONG afterYes;
        LONG afterNo;
        bool noStopsTheLoad;
    };
    const Measure spectrumCount = [this] { return static_cast<LONG>(spectra().size()); };
    const Measure spectrumNotes = [this] { return countOf(firstSpectrum(), "Annotations"); };
    const Measure groups = [this] { return countOf(firstSpectrum(), "CompositionGroups"); };
    const Measure peaks = [this] {
        return countOf(first("CompositionGroups", firstSpectrum()), "Peaks");
    };
    const Measure constraints = [this] { return countOf(firstPeak(), "Constraints"); };
    const Measure peakNotes = [this] { return countOf(firstPeak(), "Annotations"); };
    const Measure none = [] { return LONG(0); };
    const Case cases[] = {
        {"spectrum row, view", Loader::Reduced, "UPDATE DataSets SET Lbe = Null WHERE ID = 2",
         "An error was detected while trying to read a scan.  " + rowText, spectrumCount, 2, 1,
         false},
        {"spectrum row, reload", Loader::Reload, "UPDATE RawDataSets SET Lbe = Null WHERE ID = 2",
         "An error was detected while trying to read a scan.  The database may be corrupted.  "
         "Would you like to continue and attempt to load anything possible?",
         spectrumCount, 2, 1, false},
        {"spectrum row, raw view: groups still load", Loader::Raw,
         "UPDATE RawDataSets SET Lbe = Null WHERE ID = 2",
         "An error was detected while trying to read a scan.  " + rowText, groups, 2, 2, false},
        {"group query", Loader::Reduced, "drop qryCompGroups",
         "An error occured while attempting to load the Composition Groups.  The error was ",
         spectrumNotes, 2, 0, true},
        {"peak query", Loader::Reduced, "drop qrytblPeakList",
         "An error occured while attempting to load the Peaks.  The error was ", spectrumNotes, 2,
         0, true},
        {"constraint query", Loader::Raw, "drop qrytblrawPeakFitconstraints",
         "An error occured while attempting to load the Peak Constraints.  The error was ",
         spectrumNotes, 2, 0, true},
        {"annotation query", Loader::Reduced, "drop qryDataSetAnnotations",
         "An error occured while attempting to load the Scan Annotations.  The error was ", none, 0,
         0, true},
        {"group row", Loader::Reduced,
         "UPDATE CompositionGroups SET LowBEIndex = Null WHERE CompositionGroupID = 1", groupText,
         groups, 1, 0, false},
        {"peak row", Loader::Reduced, "UPDATE PeakList SET Be = Null WHERE PeakID = 1", groupText,
         peaks, 1, 0, false},
        {"spectrum annotation row", Loader::Reload,
         "UPDATE Annotations SET FontName = Null WHERE annotationid = 1", groupText, spectrumNotes,
         1, 0, false},
        {"constraint row", Loader::Reduced,
         "UPDATE PeakFitConstraints SET PkParam = Null WHERE constraintid = 1",
         "An error was detected while trying to read a constrain for a peak.  " + rowText,
         constraints, 1, 0, false},
        {"peak annotation row", Loader::Raw,
         "UPDATE Annotations SET Angle = Null WHERE annotationid = 2",
         "An error was detected while trying to read an annotation for a peak.  " + rowText,
         peakNotes, 1, 0, false},
    };
    int databases = 0;
    for (const auto& c : cases) {
        for (const ui::Answer answer : {ui::Answer::Yes, ui::Answer::No}) {
            const bool yes = answer == ui::Answer::Yes;
            const std::string what = std::string(c.situation) + (yes ? ", Yes" : ", No");
            freshDatabase(std::to_string(++databases) + ".mdb");
            fill(c.loader == Loader::Reduced ? "" : "Raw");
            if (c.spoil.rfind("drop ", 0) == 0)
                db->QueryDefs().Delete(c.spoil.substr(5));
            else
                db->Execute(c.spoil);
            m_doc = nullptr;
            m_collection = nullptr;
            m_boxes = std::make_shared<ui::ScriptedMessageService>();
            ui::setService(m_boxes);
            m_boxes->push(answer);
            m_boxes->push(answer);

            const DATE result = load(c.loader);
            const auto asked = m_boxes->questions();
            ASSERT_FALSE(asked.empty()) << what;
            EXPECT_EQ(asked[0].text.substr(0, c.question.size()), c.question) << what;
            EXPECT_EQ(asked[0].buttons, ui::Buttons::YesNo) << what;
            EXPECT_EQ(asked[0].icon, ui::Icon::Question) << what;
            EXPECT_EQ(asked.size(), 1u) << what << ": " << asked.back().text;
            EXPECT_EQ(c.measure(), yes ? c.afterYes : c.afterNo) << what;
            if (c.loader != Loader::Reload) {
                EXPECT_EQ(result == DATE(0), c.noStopsTheLoad && !yes) << what;
            }
        }
    }
}

TEST_F(LoaderQuestionsTest, AtAnUnreadableSpectrumTheRawViewMakesTheFirstOneCurrent) {
    fill("Raw");
    db->Execute("UPDATE RawDataSets SET Lbe = Null WHERE ID = 2");
    m_boxes->push(ui::Answer::Yes);
    load(Loader::Raw);
    EXPECT_TRUE(sameObject(objectIn(m_view->value("CSpectrum")), firstSpectrum()));
}

TEST_F(ReducedRoundTripTest, ReadsBackWhatTheOlderWriterWrote) {
    auto saved = document();
    const Object d = dispatchOf(saved);
    set(d.get(), {{"DocDescription", com::Variant("first comment")}});
    add(d.get(), "ScriptCopyID", com::Variant(LONG(77)));
    addTo(d.get(), "Annotations", annotation("document"));
    ASSERT_TRUE(LoadSaveDoc::SaveDocumentOld({saved.get(), ""}));
    ASSERT_TRUE(texts().empty()) << texts()[0];

    EXPECT_EQ(load(Loader::Reduced), DATE(45010.5));
    EXPECT_TRUE(texts().empty()) << texts()[0];
    const Object doc = dispatchOf(m_doc);
    expectMembers(doc.get(),
                  {{"DocName", com::Variant("Proj")},
                   {"DocDate", com::Variant(DATE(45010.5))},
                   {"DocDescription", com::Variant("first comment")},
                   {"DocPath", com::Variant(path())}},
                  "document");
    EXPECT_EQ(shown(property(doc.get(), "Experiment")), "Exp");
    EXPECT_EQ(shown(property(doc.get(), "ScriptCopyID")), "77");
    // The document's annotation, stored under each spectrum's key, is no spectrum annotation.
    expectDocument(doc.get(), older);
}

} // namespace

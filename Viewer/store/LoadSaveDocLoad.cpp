// The document loaders: one experiment of a project database read back into the object model,
// spectrum rows first, then the groups, peaks, fit constraints and annotations found per parent.
#include "Viewer/ViewerState.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/DocumentWriter.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/store/basDeclares.h"

// clang-format off
#include "platform/com/CallFault.h"
#include "platform/com/Error.h" // first: Activation.h's templates call com::check
// clang-format on
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/MessageService.h"
#include "platform/vb/Collection.h"
#include "platform/vb/Conversions.h"
#include "serialize/schema/ProjectSchema.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace LoadSaveDoc {

namespace {

using serialize::schema::LoaderQueryNames;
using writer::Object;
using writer::objectOf;

constexpr DATE zeroDate = 0.0;
// The loaders' recordsets deny others writing and reading (dbDenyWrite + dbDenyRead).
constexpr int32_t denyWriteAndRead = 3;
constexpr LONG SpectrumAnnotationKind = 0;
constexpr LONG PeakAnnotationKind = 1;

enum class Mode { Raw, Reduced, Reload };

const char* const anythingPossible =
    ".  Would you like to continue and attempt to load anything possible?";
const char* const asMuchAsPossible =
    ".  Would you like to continue and load as much of this document as possible?.";

std::string unreadable(const char* what, const char* may) {
    return std::string("An error was detected while trying to read ") + what + ".  The database " +
           may + " be corrupted" + anythingPossible;
}

std::string openFailure(const char* what, const std::string& error, const char* question) {
    return std::string("An error occured while attempting to load the ") + what +
           ".  The error was " + error + question;
}

// A step whose failure is passed over.
template <typename F> void attempt(F&& step) {
    com::passOverFailure(std::forward<F>(step));
}

// A Yes/No question; true for Yes.
bool goOn(const std::string& text) {
    ui::Question question;
    question.text = text;
    question.buttons = ui::Buttons::YesNo;
    question.icon = ui::Icon::Question;
    return ui::service()->ask(question) == ui::Answer::Yes;
}

template <typename I> com::Variant asVariant(I* object) {
    return com::Variant(static_cast<IDispatch*>(object));
}

// The members of a collection of the reduction server, in order.
template <typename Item, typename List> std::vector<com::ComPtr<Item>> membersOf(List* list) {
    std::vector<com::ComPtr<Item>> members;
    LONG count = 0;
    if (!list || FAILED(list->get_Count(&count)))
        return members;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<Item> item;
        HRESULT hr = S_OK;
        if constexpr (std::is_same_v<List, IPeakList>)
            hr = list->get_Item(i, item.put());
        else
            hr = list->get_Item(com::Variant(i), item.put());
        if (SUCCEEDED(hr) && item)
            members.push_back(item);
    }
    return members;
}

std::vector<com::ComPtr<ICompositionGroup>> groupsOf(ISpectrumDataset& s) {
    com::ComPtr<ICompositionGroupCollection> groups;
    s.get_CompositionGroups(groups.put());
    return membersOf<ICompositionGroup>(groups.get());
}

std::vector<com::ComPtr<IPeak>> peaksOf(ICompositionGroup& g) {
    com::ComPtr<IPeakList> peaks;
    g.get_Peaks(peaks.put());
    return membersOf<IPeak>(peaks.get());
}

template <typename Owner> std::optional<LONG> idOf(Owner& owner) {
    LONG id = 0;
    if (FAILED(owner.get_ID(&id)))
        return std::nullopt;
    return id;
}

// Adds the entry to the object's property list, or sets it when the list has it already.
void setProperty(IEDoc& doc, const char* name, const com::Variant& value) {
    com::ComPtr<IPropertyList> list;
    com::check(doc.get_Properties(list.put()));
    if (FAILED(list->Add(com::Bstr(name).get(), value)))
        com::check(list->put_Item(com::Variant(name), value));
}

// One load: the database, the view it sets up and what it fills.
class Loader {
public:
    Loader(Mode mode, IDispatch* view)
        : m_mode(mode), m_names(mode == Mode::Reduced ? serialize::schema::reducedLoaderQueries
                                                      : serialize::schema::rawLoaderQueries),
          m_view(view) {
        attempt([&] { m_chart = com::getProperty(view, "miGSControl"); });
    }

    // The experiment into the document (view loaders).
    DATE loadDocument(IEDoc& doc, const std::string& path, const std::string& project,
                      const std::string& experiment) {
        m_doc = &doc;
        return load(path, project, experiment);
    }

    // The experiment appended to a collection of spectra (reload).
    DATE loadCollection(IDispatch& collection, const std::string& path, const std::string& project,
                        const std::string& experiment) {
        m_collection = &collection;
        load(path, project, experiment);
        return zeroDate;
    }

private:
    bool shown() const { return m_mode != Mode::Reload; }

    DATE load(const std::string& path, const std::string& project, const std::string& experiment) {
        std::shared_ptr<dao::Database> db;
        std::shared_ptr<dao::Recordset> rows;
        try {
            db = dao::DBEngine::instance().OpenDatabase(path);
            const auto query = db->QueryDefs()(m_names.spectra);
            query->Parameters()("pparm")->SetValue(com::Variant(project));
            query->Parameters()("eparm")->SetValue(com::Variant(experiment));
            rows = query->OpenRecordset(0, denyWriteAndRead);
        } catch (const std::exception& e) {
            MsgBox("An error occured while attempting to load the DataSets.  The "
                   "error was " +
                   viewer::ErrorDescription(e) + ".  It is not possible to continue.");
            return zeroDate;
        }
        if (m_mode == Mode::Reload) {
            attempt([&] { rows->MoveLast(); });
            attempt([&] { rows->MoveFirst(); });
        }
        int32_t count = 0;
        attempt([&] { count = rows->RecordCount(); });
        if (count < 1) {
            if (m_mode != Mode::Raw)
                MsgBox("Error: Could not find document.");
            return zeroDate;
        }
        if (shown()) {
            attempt([&] { rows->MoveFirst(); });
            readHeader(*rows, path);
        }
        readSpectra(*rows);
        attempt([&] { rows->Close(); });

        m_spectra = loadedSpectra();
        const std::array<bool (Loader::*)(dao::Database&), 4> children{
            &Loader::loadGroups, &Loader::loadPeaks, &Loader::loadConstraints,
            &Loader::loadAnnotations};
        for (const auto step : children) {
            if (!(this->*step)(*db))
                return zeroDate;
        }
        return m_result;
    }

    void readHeader(dao::Recordset& rows, const std::string& path) {
        IEDoc& doc = *m_doc;
        const auto column = [&](const char* name) { return rows.Fields()(name)->Value(); };
        attempt([&] { com::check(doc.put_DocID(vb::CLng(column("docId")))); });
        attempt([&] {
            com::check(doc.put_DocName(com::Bstr(vb::CStr(column("project name"))).get()));
        });
        attempt([&] {
            m_result = vb::CDate(column("DocDate"));
            com::check(doc.put_DocDate(m_result));
        });
        attempt([&] {
            com::check(
                doc.put_DocDescription(com::Bstr(vb::CStr(column("Experiment Comment"))).get()));
        });
        attempt([&] { setProperty(doc, "Experiment", column("experiment name")); });
        attempt([&] { com::check(doc.put_DocPath(com::Bstr(path).get())); });
        attempt([&] {
            const com::Variant id =
                basDeclares::NullDefault(column("ScriptCopyID"), com::Variant("-1"));
            setProperty(doc, "ScriptCopyID", com::Variant(vb::CStr(id)));
        });
    }

    void readSpectra(dao::Recordset& rows) {
        attempt([&] { rows.MoveFirst(); });
        for (;;) {
            bool end = true;
            attempt([&] { end = rows.Eof(); });
            if (end)
                return;
            com::ComPtr<ISpectrumDataset> s;
            if (readSpectrum(rows, s)) {
                setUpSpectrum(*s);
            } else {
                if (shown())
                    makeFirstSpectrumCurrent();
                if (!goOn(unreadable("a scan", shown() ? "my" : "may")))
                    return;
            }
            try {
                rows.MoveNext();
            } catch (const std::exception&) {
                return;
            }
        }
    }

    bool readSpectrum(dao::Recordset& rows, com::ComPtr<ISpectrumDataset>& s) {
        try {
            return m_mode == Mode::Reload ? ReadDatasetRowDefaults(rows, s)
                                          : ReadDatasetRow(rows, s, m_doc);
        } catch (const std::exception&) {
            return false;
        }
    }

    // The spectra whose children are searched: the document's, or every one of the collection.
    std::vector<com::ComPtr<ISpectrumDataset>> loadedSpectra() const {
        if (m_doc) {
            com::ComPtr<IDatasetCollection> datasets;
            m_doc->get_Datasets(datasets.put());
            return membersOf<ISpectrumDataset>(datasets.get());
        }
        std::vector<com::ComPtr<ISpectrumDataset>> spectra;
        LONG count = 0;
        attempt([&] { count = com::getProperty(m_collection, "Count").toLong(); });
        for (LONG i = 1; i <= count; ++i) {
            attempt([&] {
                const std::array<com::Variant, 1> index{com::Variant(i)};
                const Object item = objectOf(com::getProperty(m_collection, "Item", index));
                com::ComPtr<ISpectrumDataset> s;
                if (item && SUCCEEDED(item->QueryInterface(ISpectrumDataset::uuid, s.putVoid())))
                    spectra.push_back(s);
            });
        }
        return spectra;
    }

    void makeFirstSpectrumCurrent() {
        attempt([&] {
            if (objectOf(com::getProperty(m_view, "CSpectrum")))
                return;
            const auto spectra = loadedSpectra();
            if (!spectra.empty())
                com::putProperty(m_view, "CSpectrum", asVariant(spectra.front().get()));
        });
    }

    // ---- The child queries ------------------------------------------------------------------

    using Search = std::function<void(dao::Recordset&)>;

    // Opens a child query and runs its searches; false when the user stopped the load because
    // the query could not be opened.
    bool withQuery(dao::Database& db, const char* name, const char* what, const char* question,
                   const Search& search) {
        std::shared_ptr<dao::Recordset> rows;
        try {
            rows = db.OpenRecordset(name, 0, denyWriteAndRead);
        } catch (const std::exception& e) {
            return goOn(openFailure(what, viewer::ErrorDescription(e), question));
        }
        int32_t count = 0;
        attempt([&] { count = rows->RecordCount(); });
        if (count >= 1)
            search(*rows);
        attempt([&] { rows->Close(); });
        return true;
    }

    // Reads every row that meets the criterion; read answers false for a row it could not read,
    // and the user's No to the question then ends the search. A failing find ends it too.
    static void find(dao::Recordset& rows, const std::string& criterion,
                     const std::string& question, const std::function<bool()>& read) {
        try {
            for (rows.FindFirst(criterion); !rows.NoMatch(); rows.FindNext(criterion)) {
                bool done = false;
                try {
                    done = read();
                } catch (const std::exception&) {
                    done = false;
                }
                if (!done && !goOn(question))
                    return;
            }
        } catch (const std::exception&) {
            // the search for this parent ends
        }
    }

    // The rows under one parent (those whose column holds the parent's ID, and that meet the
    // further condition), each read into a new child and linked to the parent.
    template <typename Child, typename Parent>
    static void findChildren(dao::Recordset& rows, Parent& parent, const char* column,
                             const std::string& condition, const std::string& question,
                             const std::function<bool(com::ComPtr<Child>&)>& read,
                             const std::function<void(Child&)>& link) {
        const auto id = idOf(parent);
        if (!id)
            return;
        const std::string criterion = std::string(column) + " = " + std::to_string(*id) + condition;
        find(rows, criterion, question, [&] {
            com::ComPtr<Child> child;
            if (!read(child))
                return false;
            link(*child);
            return true;
        });
    }

    // The child added to the owner's collection; a refusal is passed over.
    template <typename Owner, typename List, typename Child>
    static void addTo(Owner& owner, HRESULT (Owner::*collection)(List**), Child& child) {
        attempt([&] {
            com::ComPtr<List> list;
            com::check((owner.*collection)(list.put()));
            com::check(list->Add(&child));
        });
    }

    bool loadGroups(dao::Database& db) {
        return withQuery(
            db, m_names.groups, "Composition Groups", anythingPossible, [&](dao::Recordset& rows) {
                for (const auto& s : m_spectra) {
                    findChildren<ICompositionGroup>(
                        rows, *s, "DatasetID", "", unreadable("a Composition Group", "my"),
                        [&](auto& g) { return ReadCompositionGroupRow(rows, g); },
                        [&](ICompositionGroup& g) {
                            addTo(*s, &ISpectrumDataset::get_CompositionGroups, g);
                            if (m_mode == Mode::Raw)
                                setUpBackground(g, *s);
                        });
                }
            });
    }

    bool loadPeaks(dao::Database& db) {
        return withQuery(db, m_names.peaks, "Peaks", anythingPossible, [&](dao::Recordset& rows) {
            for (const auto& s : m_spectra) {
                for (const auto& g : groupsOf(*s)) {
                    findChildren<IPeak>(
                        rows, *g, "peakgroupid", "", unreadable("a Composition Group", "my"),
                        [&](auto& p) { return ReadPeakRow(rows, p, g.get()); },
                        [&](IPeak& p) {
                            addTo(*g, &ICompositionGroup::get_Peaks, p);
                            if (m_mode == Mode::Raw)
                                setUpPeak(p, *s);
                        });
                }
            }
        });
    }

    bool loadConstraints(dao::Database& db) {
        return withQuery(
            db, m_names.constraints, "Peak Constraints", asMuchAsPossible,
            [&](dao::Recordset& rows) {
                forEachPeak([&](ISpectrumDataset&, IPeak& p) {
                    findChildren<IPeakFitConstraint>(
                        rows, p, "Peakid", "", unreadable("a constrain for a peak", "my"),
                        [&](auto& c) { return ReadConstraintRow(rows, c); },
                        [&](IPeakFitConstraint& c) { addTo(p, &IPeak::get_Constraints, c); });
                });
            });
    }

    bool loadAnnotations(dao::Database& db) {
        return withQuery(db, m_names.annotations, "Scan Annotations", asMuchAsPossible,
                         [&](dao::Recordset& rows) {
                             for (const auto& s : m_spectra) {
                                 findAnnotations(rows, *s, *s, SpectrumAnnotationKind,
                                                 unreadable("a Composition Group", "my"));
                                 for (const auto& g : groupsOf(*s)) {
                                     for (const auto& p : peaksOf(*g))
                                         findAnnotations(
                                             rows, *p, *s, PeakAnnotationKind,
                                             unreadable("an annotation for a peak", "my"));
                                 }
                             }
                         });
    }

    // The annotations of a spectrum or a peak, each with its text object.
    template <typename Owner>
    void findAnnotations(dao::Recordset& rows, Owner& owner, ISpectrumDataset& s, LONG type,
                         const std::string& question) {
        findChildren<IAnnotation>(
            rows, owner, "parent", " and annotationtype = " + std::to_string(type), question,
            [&](auto& a) { return ReadAnnotationRow(rows, a); },
            [&](IAnnotation& a) {
                addTo(owner, &Owner::get_Annotations, a);
                setUpAnnotationText(a, s, owner, type);
            });
    }

    void forEachPeak(const std::function<void(ISpectrumDataset&, IPeak&)>& visit) {
        for (const auto& s : m_spectra) {
            for (const auto& g : groupsOf(*s)) {
                for (const auto& p : peaksOf(*g))
                    visit(*s, *p);
            }
        }
    }

    // ---- Graph objects ----------------------------------------------------------------------

    static Object newGraphObject(const char* className) {
        Object object;
        attempt([&] { object = viewer::NewGraphObject(className); });
        return object;
    }

    static void put(IDispatch* object, const char* member, const VARIANT& value) {
        attempt([&] { com::putProperty(object, member, value); });
    }

    void putChart(IDispatch* object) const {
        if (m_chart)
            put(object, "GSControl", *m_chart);
    }

    static std::optional<com::Variant> visibleOf(ISpectrumDataset& s) {
        VARIANT_BOOL visible = VARIANT_FALSE;
        if (FAILED(s.get_Visible(&visible)))
            return std::nullopt;
        return com::Variant(visible != VARIANT_FALSE);
    }

    static void putVisible(IDispatch* object, const char* member, ISpectrumDataset& s) {
        if (const auto visible = visibleOf(s))
            put(object, member, *visible);
    }

    static bool isDepthProfile(ISpectrumDataset& s) {
        com::Bstr method;
        return SUCCEEDED(s.get_Method(&method)) &&
               com::equalsNoCase(com::toUtf8(method.get()), "Depth Profile");
    }

    void setUpSpectrum(ISpectrumDataset& s) {
        if (m_mode == Mode::Reload) {
            attempt([&] {
                const std::array<com::Variant, 1> item{asVariant(&s)};
                com::callMethod(m_collection, "Add", item);
            });
            return;
        }
        const Object graph = newGraphObject("Spectrum");
        if (!graph)
            return;
        attempt([&] { com::check(s.put_ObjectRef(graph.get())); });
        if (m_mode == Mode::Raw) {
            put(graph.get(), "spec", asVariant(&s));
            putVisible(graph.get(), "SVisible", s);
            putChart(graph.get());
            put(graph.get(), "cdoc", com::Variant(m_view));
            if (isDepthProfile(s))
                put(graph.get(), "Visible", com::Variant(false));
            else
                putVisible(graph.get(), "Visible", s);
            return;
        }
        putVisible(graph.get(), "SVisible", s);
        put(graph.get(), "spec", asVariant(&s));
        putChart(graph.get());
        put(graph.get(), "cdoc", com::Variant(m_view));
        attempt([&] { com::callMethod(graph.get(), "DataUpdate"); });
        attempt([&] { com::putProperty(m_view, "CSpectrum", asVariant(&s)); });
    }

    void setUpBackground(ICompositionGroup& g, ISpectrumDataset& s) {
        const Object graph = newGraphObject("BackGround");
        if (!graph)
            return;
        put(graph.get(), "BackGrnd", asVariant(&g));
        putChart(graph.get());
        put(graph.get(), "gsc", com::Variant(m_view));
        putVisible(graph.get(), "Visible", s);
        attempt([&] { com::check(g.put_ObjectRef(graph.get())); });
    }

    void setUpPeak(IPeak& p, ISpectrumDataset& s) {
        const Object graph = newGraphObject("peakobj");
        if (!graph)
            return;
        attempt([&] { com::check(p.put_ObjectRef(graph.get())); });
        put(graph.get(), "pk", asVariant(&p));
        put(graph.get(), "spec", asVariant(&s));
        putChart(graph.get());
        put(graph.get(), "gsc", com::Variant(m_view));
        putVisible(graph.get(), "Visible", s);
    }

    // A new text object for the annotation, bound to the view and kept in its ObjectRef.
    template <typename Owner>
    void setUpAnnotationText(IAnnotation& a, ISpectrumDataset& s, Owner& owner, LONG type) {
        const Object text = newGraphObject("Gtext");
        if (!text)
            return;
        put(text.get(), "viewer", com::Variant(m_view));
        attempt([&] { com::check(a.put_ObjectRef(text.get())); });
        putChart(text.get());
        if (type == SpectrumAnnotationKind) {
            put(text.get(), "ParentAnnot", asVariant(&a));
            put(text.get(), "spec", asVariant(&s));
            put(text.get(), "parent", asVariant(&owner));
        } else {
            put(text.get(), "parent", asVariant(&owner));
            put(text.get(), "ParentAnnot", asVariant(&a));
            put(text.get(), "spec", asVariant(&s));
        }
    }

    const Mode m_mode;
    const LoaderQueryNames m_names;
    IDispatch* const m_view;
    std::optional<com::Variant> m_chart; // the view's miGSControl, when it has one
    IEDoc* m_doc = nullptr;
    IDispatch* m_collection = nullptr;
    std::vector<com::ComPtr<ISpectrumDataset>> m_spectra;
    DATE m_result = zeroDate;
};

DATE loadIntoView(Mode mode, IDispatch* view, com::ComPtr<IEDoc>& doc, const std::string& path,
                  const std::string& project, const std::string& experiment) {
    if (!doc)
        attempt([&] { doc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc")); });
    if (!doc)
        return zeroDate;
    return Loader(mode, view).loadDocument(*doc, path, project, experiment);
}

} // namespace

DATE LoadRawDocument(IDispatch* view, com::ComPtr<IEDoc>& doc, const std::string& dbPath,
                     const std::string& project, const std::string& experiment) {
    return loadIntoView(Mode::Raw, view, doc, dbPath, project, experiment);
}

DATE LoadReducedDocument(IDispatch* view, com::ComPtr<IEDoc>& doc, const std::string& dbPath,
                         const std::string& project, const std::string& experiment) {
    return loadIntoView(Mode::Reduced, view, doc, dbPath, project, experiment);
}

DATE ReloadRawDocument(com::ComPtr<IDispatch>& collection, const std::string& dbPath,
                       const std::string& project, const std::string& experiment, IDispatch* view) {
    if (!collection)
        attempt([&] { collection = vb::NewCollection().query<IDispatch>(); });
    if (!collection)
        return zeroDate;
    return Loader(Mode::Reload, view).loadCollection(*collection, dbPath, project, experiment);
}

} // namespace LoadSaveDoc

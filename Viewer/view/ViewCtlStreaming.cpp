// Acquisition streaming: new documents and spectra, counts as they arrive with the recovery file,
// and the in-place saves.
#include "Viewer/store/RecoveryFile.h"
#include "Viewer/ViewLateBound.h"
#include "Viewer/ViewerState.h"
#include "Viewer/store/AdministrativeWorkspace.h"
#include "Viewer/store/LoadSaveDoc.h"
#include "Viewer/view/ViewCtl.h"
#include "common/CaseInsensitivePath.h"
#include "platform/chart/qt/ChartWidget.h"
#include "platform/com/Activation.h"
#include "platform/com/ByRefArguments.h"
#include "platform/com/OleDate.h"
#include "platform/com/Property.h"
#include "platform/com/VariantArrays.h"
#include "platform/dao/Automation.h"
#include "platform/dao/DBEngine.h"
#include "platform/forms/ErrorReport.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"
#include "platform/vb/Error.h"
#include "serialize/interfaces/VDataSer.h"

#include <algorithm>
#include <array>
#include <filesystem>

using viewctl::Object;
namespace fs = std::filesystem;

namespace {

constexpr int32_t errNoCurrentSpectrum = 10505;
constexpr const char* noCurrentSpectrumText = "No current spectrum identified";
constexpr const char* omniraSource = "Omnira";
// Channels and buffer elements are addressed with 16-bit indices.
constexpr int64_t lastAddressableIndex = 32767;

LONG spectrumCount(IEDoc* doc) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(doc->get_Datasets(datasets.put()));
    LONG count = 0;
    com::check(datasets->get_Count(&count));
    return count;
}

std::string docPathOf(IEDoc* doc) {
    BSTR path = nullptr;
    com::check(doc->get_DocPath(&path));
    return com::Bstr::attach(path).str();
}

// The dataset as it stands, for the recovery file. More channels than 16-bit indices reach:
// "Overflow", before the file is touched.
viewer::RecoveryContent recoveryContentOf(ISpectrumDataset* dataset, const std::string& dbPath) {
    viewer::RecoveryContent content{dbPath, com::read(dataset, &ISpectrumDataset::get_ID), {}};
    const LONG channels = com::read(dataset, &ISpectrumDataset::get_Npts);
    if (channels > lastAddressableIndex + 1)
        throw vb::Error(vb::errOverflow);
    content.counts.resize(std::size_t(std::max<LONG>(channels, 0)));
    for (LONG i = 0; i < channels; ++i)
        com::check(dataset->get_DPoint(i, &content.counts[std::size_t(i)]));
    return content;
}

// Element index of the buffer as a 32-bit count (halves to even); "Subscript out of range" past
// its bounds, "Type mismatch" for a buffer that is not a one-dimensional array.
class CountBuffer {
public:
    explicit CountBuffer(const VARIANT& buf) {
        const auto vector = com::vectorOf(buf);
        if (!vector)
            throw vb::Error(vb::errTypeMismatch);
        m_vector = *vector;
    }
    LONG at(LONG index) const {
        if (index < m_vector.lowerBound ||
            int64_t(index) - m_vector.lowerBound >= int64_t(m_vector.count))
            throw vb::Error(vb::errSubscriptOutOfRange);
        com::Variant element;
        if (m_vector.type == VT_VARIANT) {
            com::check(SafeArrayGetElement(m_vector.array, &index, &element));
        } else {
            if (m_vector.type == VT_DECIMAL) // it would fill the whole VARIANT
                throw vb::Error(vb::errTypeMismatch);
            com::check(SafeArrayGetElement(m_vector.array, &index, &element.lVal)); // its storage
            element.vt = m_vector.type;
        }
        return vb::CLng(element);
    }

private:
    com::ArrayVector m_vector;
};

} // namespace

struct ViewCtl::StreamingPart {
    static void newDocObj(ViewCtl& v, const std::string& dbpath, const std::string& project,
                          const std::string& experiment, const std::string& comment) {
        v.m_dbpath = dbpath;
        v.setOmniraMode();
        LoadSaveDoc::ClearView(v.dispatch());
        v.m_cdoc = com::createInstance<IEDoc>(std::string("MirlReduce.EDoc"));
        com::check(v.m_cdoc->put_DocPath(com::Bstr(dbpath).get()));
        com::ComPtr<IPropertyList> properties;
        com::check(v.m_cdoc->get_Properties(properties.put()));
        com::check(properties->Add(com::Bstr("Experiment").get(), com::Variant(experiment)));
        com::check(properties->Add(com::Bstr("Project").get(), com::Variant(project)));
        com::check(v.m_cdoc->put_DocDescription(com::Bstr(comment).get()));
        // The date of the acquisition set: when its document was begun.
        com::check(v.m_cdoc->put_DocDate(com::now()));
        raiseListChangedWithoutSpectrum(v);
        v.extrescale();
    }

    // SpectumListChanged(cdoc, Nothing, 0): the new document has no spectrum yet, whatever the
    // current one is.
    static void raiseListChangedWithoutSpectrum(ViewCtl& v) {
        com::ObjectArgument<IDispatch> doc(v.m_cdoc.get());
        com::ObjectArgument<IDispatch> none(nullptr);
        SHORT cycle = 0;
        forms::reportUntrapped(
            v.raise<__ViewCtl>().SpectumListChanged(doc.ref(), none.ref(), &cycle));
    }

    static void newSpectrum(ViewCtl& v) {
        if (!v.m_cdoc) {
            MessageBox("No Spectrum has been created.", "", MB_OK);
            return;
        }
        v.setOmniraMode();
        const auto dataset =
            com::createInstance<ISpectrumDataset>(std::string("MirlReduce.SpectrumDataset"));
        v.setCurrentSpectrum(dataset.get());
        com::check(dataset->put_DPoint(0, 0));
        com::check(dataset->put_DPoint(1, 0));
        com::check(dataset->put_ProjectName(com::Bstr(v.m_Project).get()));
        com::check(dataset->put_ID(0));
        com::check(dataset->put_StartTime(com::now()));
        com::ComPtr<IDatasetCollection> datasets;
        com::check(v.m_cdoc->get_Datasets(datasets.put()));
        com::check(datasets->Add(dataset.get()));
        const Object graph = newSpectrumGraph(v, dataset.get());
        viewctl::call(graph.get(), "DataUpdate");
        viewctl::put(graph.get(), "Visible", com::Variant(true));
        viewctl::put(viewctl::member(v.m_GSControl.get(), "Zoom").get(), "Enable",
                     com::Variant(true));
        undoZoom(v);
        v.repaint();
        v.raiseSpectrumListChanged(v.m_ccycle);
    }

    // A Spectrum graph object drawing the dataset on graph1, held by the dataset's ObjectRef.
    static Object newSpectrumGraph(ViewCtl& v, ISpectrumDataset* dataset) {
        Object graph = viewer::NewGraphObject("Spectrum");
        viewctl::put(graph.get(), "cdoc", com::Variant(v.dispatch()));
        viewctl::put(graph.get(), "GSControl", com::Variant(v.m_graph1->control().get()));
        viewctl::put(graph.get(), "spec", com::Variant(static_cast<IDispatch*>(dataset)));
        com::check(dataset->put_ObjectRef(graph.get()));
        return graph;
    }

    static void undoZoom(ViewCtl& v) {
        viewctl::call(viewctl::member(v.m_GSControl.get(), "Zoom").get(), "Undo");
    }

    static double upData(ViewCtl& v, const VARIANT& buf, LONG start, LONG cnt) {
        ISpectrumDataset* dataset = v.m_CSpectrum.get();
        if (!dataset)
            throw vb::Error(errNoCurrentSpectrum, noCurrentSpectrumText, omniraSource);
        writeRecoveryFile(v, dataset);
        storeCounts(dataset, buf, start, cnt);
        v.m_recovery.storedScans = com::read(dataset, &ISpectrumDataset::get_NScans);
        Object graph = viewctl::graphOf(dataset);
        if (!graph) {
            graph = newSpectrumGraph(v, dataset);
            undoZoom(v);
        }
        const com::Variant result = viewctl::call(graph.get(), "DataUpdate");
        v.repaint();
        return result.toDouble();
    }

    // The recovery file, in the user's data folder, before a batch is stored. Its counts and its
    // scan count agree. A spectrum not scanned gains each read on every channel: the file holds
    // its counts with the reads they were stored with. A scanned one gains a sweep point by point:
    // a sweep under way over completed scans is no whole number of scans, so the file keeps the
    // counts of the completed scans, written with the first batch after the host counted them,
    // and the first sweep while it is under way, as one scan.
    static void writeRecoveryFile(ViewCtl& v, ISpectrumDataset* dataset) {
        ViewCtl::RecoveryState& written = v.m_recovery;
        const LONG id = com::read(dataset, &ISpectrumDataset::get_ID);
        if (written.dataset != dataset || written.id != id)
            written = {dataset, id, -1, 0};
        const bool scanned = com::read(dataset, &ISpectrumDataset::get_IsScanned) != VARIANT_FALSE;
        const LONG scans = com::read(dataset, &ISpectrumDataset::get_NScans);
        if (scanned && scans > 0 && written.scans == scans)
            return; // the file holds the completed scans already
        viewer::RecoveryContent content = recoveryContentOf(dataset, v.m_dbpath);
        if (!scanned)
            content.scans = written.storedScans;
        else if (scans > 0)
            content.scans = scans;
        else
            content.scans =
                std::ranges::any_of(content.counts, [](int32_t c) { return c != 0; }) ? 1 : 0;
        const fs::path folder = viewer::RecoveryFolder();
        std::error_code ec; // a folder that cannot be made fails the write
        fs::create_directories(folder, ec);
        viewer::WriteRecoveryFile(viewer::RecoveryFilePath(folder.string()), content);
        written.scans = scanned ? scans : -1;
    }

    // A scanned dataset takes cnt values at start ..; one not scanned takes cnt + 1 (cnt is the
    // offset of the last value), the capture program replacing the whole dataset with start 0.
    static void storeCounts(ISpectrumDataset* dataset, const VARIANT& buf, LONG start, LONG cnt) {
        const bool scanned = com::read(dataset, &ISpectrumDataset::get_IsScanned) != VARIANT_FALSE;
        const int64_t values = std::max<int64_t>(0, scanned ? int64_t(cnt) : int64_t(cnt) + 1);
        if (values == 0)
            return;
        if (start > lastAddressableIndex || start + values - 1 > lastAddressableIndex)
            throw vb::Error(vb::errOverflow);
        const CountBuffer counts(buf);
        for (LONG k = 0; k < LONG(values); ++k)
            com::check(dataset->put_DPoint(start + k, counts.at(k)));
    }

    static void saveCDocInPlace(ViewCtl& v, bool appendOnly) {
        IEDoc* doc = v.m_cdoc.get();
        if (!doc)
            return;
        const std::string path = docPathOf(doc);
        if (path.empty()) {
            if (spectrumCount(doc) > 0)
                MessageBox("cdoc.docpath is empty in SaveCDocINPlace of ViewCtl", "", MB_OK);
            return;
        }
        ISpectrumDataset* dataset = v.m_CSpectrum.get();
        LONG groupId = dataset ? com::read(dataset, &ISpectrumDataset::get_GroupID) : 0;
        const auto db = dao::DBEngine::instance().OpenDatabase(path);
        // From here on every failure is ignored and keeps the recovery file.
        std::array<std::string, 3> names;
        const std::array<const char*, 3> members = {"ProjectName", "ExperimentName",
                                                    "DocDescription"};
        for (std::size_t i = 0; i < names.size(); ++i)
            viewctl::skipFailure(
                [&] { names[i] = com::getProperty(v.dispatch(), members[i]).toString(); });
        LONG saved = 0;
        viewctl::skipFailure([&] {
            const auto serializer =
                com::createInstance<_EDocSerializer2>(std::string("VDataSer.EDocSerializer2"));
            com::Bstr project(names[0]), experiment(names[1]), description(names[2]);
            BSTR p = project.get(), e = experiment.get(), d = description.get();
            com::check(serializer->SaveRawDataUnit(dao::toAutomation(db).get(), doc, &p, &e, &d,
                                                   toVariantBool(appendOnly), dataset, &groupId,
                                                   &saved));
        });
        if (saved > 0)
            removeRecoveryFile(v);
    }

    static void oldSaveCDocInPlace(ViewCtl& v) {
        if (LoadSaveDoc::SaveDocumentOld({v.m_cdoc.get(), v.m_docPrefix}))
            removeRecoveryFile(v);
    }

    // The saves delete "vezo.save" (any letter case) of the user's data folder, where UpData
    // writes it; a missing file and a failure delete nothing.
    static void removeRecoveryFile(ViewCtl& v) {
        v.m_recovery.scans = -1;
        if (const auto file = common::FindFileNoCase(viewer::RecoveryFolder() / "vezo.save"))
            viewer::DeleteRecoveryFile(*file);
    }
};

HRESULT ViewCtl::NewDocObj(BSTR* dbpath, BSTR* Project, BSTR* Experiment, BSTR* comment,
                           VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = VARIANT_FALSE;
        const auto text = [](const BSTR* value) {
            return value ? com::toUtf8(*value) : std::string();
        };
        StreamingPart::newDocObj(*this, text(dbpath), text(Project), text(Experiment),
                                 text(comment));
        return S_OK;
    });
}

HRESULT ViewCtl::NewSpectrum(VARIANT_BOOL* pVal) {
    return guarded([&] {
        *pVal = VARIANT_FALSE;
        StreamingPart::newSpectrum(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::UpData(VARIANT* buf, LONG* start, LONG* cnt, double* pVal) {
    return guarded([&] {
        const com::Variant none;
        const VARIANT& given = buf ? com::disp::deref(*buf) : none;
        *pVal = StreamingPart::upData(*this, given, start ? *start : 0, cnt ? *cnt : 0);
        return S_OK;
    });
}

HRESULT ViewCtl::SaveCDocINPlace(VARIANT AppendOnly) {
    return guarded([&] {
        const VARIANT& given = com::disp::deref(AppendOnly);
        const bool omitted = given.vt == VT_ERROR || given.vt == VT_EMPTY;
        StreamingPart::saveCDocInPlace(*this, !omitted && vb::CBool(given));
        return S_OK;
    });
}

HRESULT ViewCtl::OldSaveCDocINPlace(VARIANT* pVal) {
    return guarded([&] {
        VariantInit(pVal);
        StreamingPart::oldSaveCDocInPlace(*this);
        return S_OK;
    });
}

HRESULT ViewCtl::get_AppDir(VARIANT* pVal) {
    return guarded([&] {
        *pVal = com::Variant(viewer::AppDir()).detach();
        return S_OK;
    });
}

HRESULT ViewCtl::put_AppDir(VARIANT newVal) {
    return guarded([&] {
        viewer::SetAppDir(vb::CStr(newVal));
        return S_OK;
    });
}

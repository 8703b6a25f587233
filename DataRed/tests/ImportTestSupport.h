// Fixture and readers of the DOS-era import tests: the default import installed, a private
// folder for the files, the read-error dump sent to a private cache folder, and short readers of
// the imported documents, spectra, groups and peaks.
#pragma once

#include "DataRed/dosimport/RavudeImport.h"
#include "DataRed/tests/DocumentReaders.h"
#include "DataRed/tests/DosFiles.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirl::testing::dosimport {

// Sets an environment variable for its lifetime.
class ScopedEnvironment {
public:
    // Keeps the name pointer without copying the text, so pass a string literal or another string
    // that outlives the object.
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied at once, since the setenv below may invalidate the pointer that
        // getenv returned. A variable that was unset leaves m_previous empty, which the destructor
        // tells apart from one set to an empty string.
        if (const char* previous = std::getenv(name))
            m_previous = previous;
        setenv(name, value.c_str(), 1);
    }
    // A copy would restore the variable a second time, at the end of its own life, so copying is
    // ruled out.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        if (m_previous)
            setenv(m_name, m_previous->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

struct ImportResult {
    HRESULT hr = S_OK;
    std::string message; // the error information's description
    com::ComPtr<IEDoc> document;
};

class ImportTest : public ServerTest {
protected:
    ImportTest()
        : m_cacheEnv("XDG_CACHE_HOME", m_cache.path().string()),
          m_tmpEnv("TMPDIR", m_tmp.path().string()) {
        // The environment members are already set here, so both variables point to the private
        // folders before a test body runs.
        setSpectraImport(defaultSpectraImport());
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        // Pass a relative name: joining an absolute one would replace m_dir and write outside the
        // private folder.
        const auto path = m_dir / name;
        dos::writeFile(path, bytes);
        return path;
    }

    // ImportSpectra of the engine.
    ImportResult importSpectra(const std::filesystem::path& path,
                               EnumImportFileTypes type = FileTypeUnspecified) {
        ImportResult result;
        result.hr = createEngine()->ImportSpectra(com::Bstr(path.string()).get(), type,
                                                  result.document.put());
        // The message is read only after a failure, so it stays empty when the import succeeds.
        if (FAILED(result.hr))
            result.message = com::takeErrorInfo().description;
        return result;
    }

    // The multi-region import itself, with its error list, so that a document with collected
    // errors can be read too.
    com::ComPtr<IEDoc> importMultiRegion(const std::filesystem::path& path,
                                         ImportErrorList& errors) {
        com::ComPtr<IEDoc> document;
        ImportMultiRegionFile(createEngine().get(), path.string(), document, errors);
        return document;
    }

    // Queues the OK of the read-abort box.
    void expectReadAbort(int count = 1) {
        // One queued answer serves one box, so a file expected to raise two boxes needs a count of
        // 2. Call this before the import, which asks while it runs.
        for (int i = 0; i < count; ++i)
            m_boxes->push(ui::Answer::Ok);
    }
    std::vector<ui::Question> boxes() const { return m_boxes->questions(); }

    testsupport::TempDir m_dir;
    testsupport::TempDir m_cache;
    testsupport::TempDir m_tmp;
    // Declared after the folders because members are built in order and destroyed in reverse: the
    // paths exist when the variables are set, and the variables are restored before the folders
    // go.
    ScopedEnvironment m_cacheEnv;
    ScopedEnvironment m_tmpEnv;
};

// ---- Readers

// A property of a list by name; none when the list has none.
inline std::optional<com::Variant> propertyOf(IPropertyList* properties, const char* name) {
    com::Variant value;
    // Any failure reads as an absent property. Its error information is taken and dropped, so that
    // a later check in the test does not find it.
    if (FAILED(properties->get_Item(com::Variant(name), value.out()))) {
        static_cast<void>(com::takeErrorInfo());
        return std::nullopt;
    }
    return value;
}

// For an object that owns a property list. Failing to get the list goes to com::check and is not
// reported as an absent property. The inner call picks the plain overload above, an exact match
// for IPropertyList*, so it does not recurse.
template <typename O> std::optional<com::Variant> propertyOf(O* object, const char* name) {
    com::ComPtr<IPropertyList> properties;
    com::check(object->get_Properties(properties.put()));
    return propertyOf(properties.get(), name);
}

template <typename O> LONG propertyCount(O* object) {
    com::ComPtr<IPropertyList> properties;
    com::check(object->get_Properties(properties.put()));
    return valueOf(properties.get(), &IPropertyList::get_Count);
}

inline std::vector<com::ComPtr<ICompositionGroup>> groupVectorOf(ISpectrumDataset* spectrum) {
    com::ComPtr<ICompositionGroupCollection> groups;
    com::check(spectrum->get_CompositionGroups(groups.put()));
    LONG count = 0;
    com::check(groups->get_Count(&count));
    std::vector<com::ComPtr<ICompositionGroup>> result;
    // Positions start at 1: with a count of 3 the loop asks for 1, 2 and 3 and stores them at 0, 1
    // and 2. An empty collection gives an empty vector.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<ICompositionGroup> group;
        com::check(groups->get_Item(com::Variant(i), group.put()));
        result.push_back(group);
    }
    return result;
}

inline std::vector<com::ComPtr<IPeak>> peakVectorOf(ICompositionGroup* group) {
    com::ComPtr<IPeakList> peaks;
    com::check(group->get_Peaks(peaks.put()));
    LONG count = 0;
    com::check(peaks->get_Count(&count));
    std::vector<com::ComPtr<IPeak>> result;
    // Also counted from 1, but this list takes the position as a plain LONG and not as a VARIANT.
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IPeak> peak;
        com::check(peaks->get_Item(i, peak.put()));
        result.push_back(peak);
    }
    return result;
}

inline std::vector<com::ComPtr<IAnnotation>> annotationsOf(IPeak* peak) {
    com::ComPtr<IAnnotationCollection> annotations;
    com::check(peak->get_Annotations(annotations.put()));
    LONG count = 0;
    com::check(annotations->get_Count(&count));
    std::vector<com::ComPtr<IAnnotation>> result;
    for (LONG i = 1; i <= count; ++i) {
        com::ComPtr<IAnnotation> annotation;
        // The index is wrapped as a number, so the collection looks it up by position and not by
        // annotation name.
        com::check(annotations->get_Item(com::Variant(i), annotation.put()));
        result.push_back(annotation);
    }
    return result;
}

} // namespace mirl::testing::dosimport

#include "platform/chart/control/ChartControl.h"

#include "platform/chart/ChartFile.h"
#include "platform/com/Activation.h"
#include "platform/com/Server.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace chart {

com::ModuleLock& chartControlLock() {
    static com::ModuleLock lock;
    return lock;
}

namespace {

// ---- Failures ----------------------------------------------------------------------------------

// A failed access as the member boundary reports it: the code with its text and what failed.
[[noreturn]] void fail(HRESULT hr, const std::string& what) {
    throw com::Error(hr, com::systemMessage(hr) + " (" + what + ")");
}

// ---- Values between the interfaces and the model -----------------------------------------------

// A property value as a member's type. Colours (OLE_COLOR) keep the bits of the model's value.
template <typename T> T valueAs(const com::Variant& v) {
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return toVariantBool(v.toBool());
    else if constexpr (std::is_same_v<T, BSTR>)
        return v.toBstr().detach();
    else if constexpr (std::is_same_v<T, OLE_COLOR>)
        return static_cast<OLE_COLOR>(v.toLong());
    else if constexpr (std::is_same_v<T, SHORT>)
        return v.toShort();
    else if constexpr (std::is_same_v<T, LONG>)
        return v.toLong();
    else if constexpr (std::is_same_v<T, double>)
        return v.toDouble();
    else
        static_assert(sizeof(T) == 0, "no property of this type");
}

com::Variant variantOf(VARIANT_BOOL v) {
    return com::Variant(v);
}
com::Variant variantOf(SHORT v) {
    return com::Variant(v);
}
com::Variant variantOf(LONG v) {
    return com::Variant(v);
}
com::Variant variantOf(double v) {
    return com::Variant(v);
}
com::Variant variantOf(OLE_COLOR color) {
    return com::Variant(static_cast<LONG>(color));
}
com::Variant variantOf(BSTR text) {
    return com::Variant(std::string_view(com::toUtf8(text)));
}

std::string fileNameOf(BSTR fileName) {
    const std::string name = com::toUtf8(fileName);
    if (name.empty())
        fail(E_INVALIDARG, "no file name");
    return name;
}

std::string joinPath(const std::string& prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
}

// ---- The objects -------------------------------------------------------------------------------

// A member's name as a template argument, so that an object can give one member a body of its own
// (an overload of read for Member<"Count">) while the others take the generated one.
template <std::size_t N> struct MemberName {
    char text[N]{};
    constexpr MemberName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};
template <MemberName N> struct Member { static constexpr std::string_view name = N.view(); };

template <typename I> class Plain;
class StringsObject;
class AxesObject;
class ExportObject;
class ImportObject;

// The class behind an interface a member hands out.
template <typename I> struct ImplOf { using type = Plain<I>; };
template <> struct ImplOf<IStrings> { using type = StringsObject; };
template <> struct ImplOf<IAxes> { using type = AxesObject; };
template <> struct ImplOf<IExport> { using type = ExportObject; };
template <> struct ImplOf<IImport> { using type = ImportObject; };

// Base of every object: the shared chart and the object's path in it. Self is the final class,
// whose read/write overloads the generated members call.
template <typename I, typename Self>
class Node : public com::ObjectRoot,
             public com::DispatchImpl<I>,
             public com::SupportErrorInfoImpl<I> {
public:
    using Interfaces = com::InterfaceList<I, ISupportErrorInfo>;
    static com::ModuleLock& moduleLock() { return chartControlLock(); }

    Node(std::shared_ptr<Chart> chart, std::string path)
        : chart_(std::move(chart)), path_(std::move(path)) {}

    // A value member reads the property at its path, an object member hands out the object there.
    template <MemberName N, typename T> HRESULT read(Member<N>, T* out) {
        return answer(out, [&] {
            const std::string path = self().pathOf(Member<N>::name);
            if constexpr (com::disp::IsInterfacePtr<T>::value)
                return open<std::remove_pointer_t<T>>(path).detach();
            else
                return valueAs<T>(property(path));
        });
    }
    template <MemberName N, typename T> HRESULT write(Member<N>, T value) {
        return guarded([&] {
            const std::string path = self().pathOf(Member<N>::name);
            if (const HRESULT hr = chart_->setProperty(path, variantOf(value)); FAILED(hr))
                fail(hr, path);
            return S_OK;
        });
    }

    std::string pathOf(std::string_view name) const { return joinPath(path_, name); }

protected:
    Chart& chart() const { return *chart_; }
    const std::shared_ptr<Chart>& chartPtr() const { return chart_; }
    const std::string& path() const { return path_; }

    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(I::uuid, CLSID_TChart, std::forward<F>(body));
    }
    // Fills a result from a computation at the boundary; the result is cleared first.
    template <typename T, typename F> static HRESULT answer(T* out, F&& compute) {
        if (!out)
            return E_POINTER;
        *out = T{};
        return guarded([&] {
            *out = compute();
            return S_OK;
        });
    }

    // Runs the chart's failure hook for an access; throws its failure.
    void check(PropertyAccess access, const std::string& path) const {
        if (const HRESULT hr = chart_->checkAccess(access, path); FAILED(hr))
            fail(hr, path);
    }
    // The same for a member that is no property, by this object's path and the member's name.
    void checkMember(PropertyAccess access, std::string_view name) const {
        check(access, pathOf(name));
    }

    com::Variant property(const std::string& path) const {
        com::Variant value;
        if (const HRESULT hr = chart_->getProperty(path, value); FAILED(hr))
            fail(hr, path);
        return value;
    }

    // The object over a path, once the hook lets it be read.
    template <typename J, typename Impl = typename ImplOf<J>::type, typename... A>
    com::ComPtr<J> open(const std::string& path, A&&... extra) const {
        check(PropertyAccess::Get, path);
        return com::ComPtr<J>(
            com::ComObject<Impl>::create(chart_, path, std::forward<A>(extra)...));
    }

private:
    Self& self() { return static_cast<Self&>(*this); }

    std::shared_ptr<Chart> chart_;
    std::string path_;
};

// The interfaces' property members, generated from the description: every COM_PROP and COM_PROPGET
// calls Self's read or write with its name. Methods and members with arguments are left to the
// final classes (an object that misses one stays abstract and does not compile).
template <typename I, typename Self> class Generated;

#define COM_LIBRARY(...)
#define COM_COCLASS(...)
#define COM_INTERFACE(Itf, Base, Iid, ...)                                                         \
    template <typename Self> class Generated<Itf, Self> : public Node<Itf, Self> {                 \
    public:                                                                                        \
        using Node<Itf, Self>::Node;
#define COM_END                                                                                    \
    }                                                                                              \
    ;
#define COM_PROPGET(Id, Nm, Type, ...)                                                             \
    HRESULT get_##Nm(Type* pVal) override {                                                        \
        return static_cast<Self*>(this)->read(Member<#Nm>{}, pVal);                                \
    }
#define COM_PROPPUT(Id, Nm, Type, ...)                                                             \
    HRESULT put_##Nm(Type newVal) override {                                                       \
        return static_cast<Self*>(this)->write(Member<#Nm>{}, newVal);                             \
    }
#define COM_PROP(Id, Nm, Type, ...)                                                                \
    COM_PROPGET(Id, Nm, Type)                                                                      \
    COM_PROPPUT(Id, Nm, Type)
#define COM_PROPPUTREF(...)
#define COM_PROPGET_ARGS(...)
#define COM_PROPPUT_ARGS(...)
#define COM_PROPPUTREF_ARGS(...)
#define COM_METHOD(...)
#define COM_METHOD_RET(...)
#define COM_METHOD_OPT(...)
#define COM_METHOD_RET_OPT(...)
#define COM_DISPINTERFACE(...)
#define COM_EVENT(...)
#include "platform/chart/control/ChartControl.idl"
#include "platform/com/IdlMacros.h"

// An object whose members are all generated: fonts, pens, brushes, labels, axes, titles, ...
template <typename I> class Plain : public Generated<I, Plain<I>> {
public:
    using Generated<I, Plain<I>>::Generated;
};

// The four axes: the chart's paths "AxisLeft", "AxisRight", "AxisTop" and "AxisBottom".
class AxesObject : public Generated<IAxes, AxesObject> {
public:
    using Generated::Generated;
    std::string pathOf(std::string_view name) const { return path() + std::string(name); }
};

// The lines of a title, each item one entry (one that holds a line break stays one entry). Every
// member runs the failure hook by the list's path ("Header.Text").
class StringsObject : public Generated<IStrings, StringsObject> {
public:
    using Generated::Generated;
    using Generated::read;

    HRESULT read(Member<"Count">, LONG* out) {
        return answer(out, [&] { return static_cast<LONG>(linesToRead().size()); });
    }
    HRESULT get_Item(LONG index, VARIANT* pItem) override {
        return answer(pItem, [&] {
            const auto& lines = linesToRead();
            if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
                fail(DISP_E_BADINDEX, path() + "(" + std::to_string(index) + ")");
            return com::Variant(std::string_view(lines[static_cast<std::size_t>(index)])).detach();
        });
    }
    HRESULT Clear() override {
        return guarded([&] {
            linesToChange().clear();
            return S_OK;
        });
    }
    HRESULT Add(VARIANT item, LONG* index) override {
        return answer(index, [&] {
            com::Variant text;
            if (const HRESULT hr = VariantChangeType(&text, &item, 0, VT_BSTR); FAILED(hr))
                fail(DISP_E_TYPEMISMATCH, path());
            auto& lines = linesToChange();
            lines.push_back(text.toString());
            return static_cast<LONG>(lines.size() - 1);
        });
    }

private:
    std::vector<std::string>& lines() const {
        return path().starts_with("Footer") ? chart().Footer.Text : chart().Header.Text;
    }
    const std::vector<std::string>& linesToRead() const {
        check(PropertyAccess::Get, path());
        return lines();
    }
    std::vector<std::string>& linesToChange() const {
        check(PropertyAccess::Set, path());
        return lines();
    }
};

// One series, by its position in the chart's list.
class SeriesObject : public Generated<ISeries, SeriesObject> {
public:
    SeriesObject(std::shared_ptr<Chart> chart, std::string path, std::size_t index)
        : Generated(std::move(chart), std::move(path)), index_(index) {}
    using Generated::read;

    HRESULT read(Member<"Count">, LONG* out) {
        return answer(out, [&] { return series(PropertyAccess::Get, "Count").Count(); });
    }
    HRESULT Clear() override {
        return guarded([&] {
            series(PropertyAccess::Set, "Clear").Clear();
            return S_OK;
        });
    }
    // A point's own label and colour are not kept: the series is drawn in its colour throughout.
    HRESULT AddXY(double x, double y, BSTR, OLE_COLOR, LONG* index) override {
        return answer(index, [&] {
            Series& s = series(PropertyAccess::Set, "AddXY");
            s.AddXY(x, y);
            return s.Count() - 1;
        });
    }

private:
    // The series, once the hook lets the member run; a series no longer in the list fails.
    Series& series(PropertyAccess access, std::string_view member) const {
        checkMember(access, member);
        if (index_ >= chart().SeriesList.size())
            fail(DISP_E_BADINDEX, path());
        return chart().SeriesList[index_];
    }

    std::size_t index_;
};

// Saving the chart to its file.
class ExportObject : public Generated<IExport, ExportObject> {
public:
    using Generated::Generated;

    HRESULT SaveToFile(BSTR fileName) override {
        return guarded([&] {
            checkMember(PropertyAccess::Get, "SaveToFile");
            SaveChartFile(chart(), fileNameOf(fileName));
            return S_OK;
        });
    }
};

// Loading the chart from its file; a file that does not load leaves the chart as it was.
class ImportObject : public Generated<IImport, ImportObject> {
public:
    using Generated::Generated;

    HRESULT LoadFromFile(BSTR fileName) override {
        return guarded([&] {
            checkMember(PropertyAccess::Set, "LoadFromFile");
            LoadChartFile(chart(), fileNameOf(fileName));
            return S_OK;
        });
    }
};

// The chart.
class ChartObject : public Generated<ITChart, ChartObject> {
public:
    ChartObject(std::shared_ptr<Chart> chart, ControlHooks hooks)
        : Generated(std::move(chart), ""), hooks_(std::move(hooks)) {}
    using Generated::read;

    using Generated::chartPtr;

    HRESULT read(Member<"SeriesCount">, LONG* out) {
        return answer(out, [&] {
            checkMember(PropertyAccess::Get, "SeriesCount");
            return static_cast<LONG>(chart().SeriesCount());
        });
    }
    HRESULT get_Series(LONG index, ISeries** pSeries) override {
        return answer(pSeries, [&] {
            const std::string path = "Series" + std::to_string(index);
            if (index < 0 || static_cast<std::size_t>(index) >= chart().SeriesCount())
                fail(DISP_E_BADINDEX, path);
            return open<ISeries, SeriesObject>(path, static_cast<std::size_t>(index)).detach();
        });
    }
    HRESULT AddSeries(LONG seriesClass, LONG* index) override {
        return answer(index, [&] {
            checkMember(PropertyAccess::Set, "AddSeries");
            if (seriesClass < scLine || seriesClass > scFastLine)
                fail(E_INVALIDARG, "series class " + std::to_string(seriesClass));
            chart().AddSeries(seriesClass);
            return static_cast<LONG>(chart().SeriesCount() - 1);
        });
    }
    HRESULT RemoveAllSeries() override {
        return guarded([&] {
            checkMember(PropertyAccess::Set, "RemoveAllSeries");
            chart().RemoveAllSeries();
            return S_OK;
        });
    }
    HRESULT Repaint() override {
        return guarded([&] {
            if (hooks_.repaint)
                hooks_.repaint();
            return S_OK;
        });
    }
    HRESULT ShowEditor(LONG seriesIndex) override {
        return guarded([&] {
            if (!hooks_.showEditor)
                fail(E_NOTIMPL, "ShowEditor");
            if (seriesIndex < -1 || seriesIndex >= static_cast<LONG>(chart().SeriesCount()))
                fail(DISP_E_BADINDEX, "Series" + std::to_string(seriesIndex));
            hooks_.showEditor(chartPtr(), seriesIndex);
            return S_OK;
        });
    }

private:
    ControlHooks hooks_;
};

} // namespace

com::ComPtr<ITChart> createChartControl(std::shared_ptr<Chart> chart, ControlHooks hooks) {
    if (!chart)
        throw com::Error(E_POINTER, "The chart control needs a chart");
    return com::ComPtr<ITChart>(
        com::ComObject<ChartObject>::create(std::move(chart), std::move(hooks)));
}

std::shared_ptr<Chart> chartOf(ITChart* control) {
    const auto* object = dynamic_cast<ChartObject*>(control);
    return object ? object->chartPtr() : nullptr;
}

HRESULT createChartInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    try {
        com::ComObject<ChartObject>* object = nullptr;
        if (const HRESULT hr = com::ComObject<ChartObject>::CreateInstance(
                &object, std::make_shared<Chart>(), ControlHooks{});
            FAILED(hr))
            return hr;
        return com::queryNew(object, riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

void registerChartClass() {
    static com::ServerModule module(
        LIBINFO_TeeChart, {{COCLASS_TChart, "", "", &createChartInstance}},
        reinterpret_cast<const void*>(&registerChartClass), chartControlLock());
    com::ComPtr<IUnknown> factory;
    com::check(module.getClassObject(CLSID_TChart, IUnknown::uuid, factory.putVoid()));
    com::check(com::registerClassObject(CLSID_TChart, factory.get()));
}

} // namespace chart

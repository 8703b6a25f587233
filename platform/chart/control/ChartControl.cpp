/*
 * Presents one chart to COM clients as a tree of automation objects, each holding a shared pointer
 * to the same chart and a text path into it instead of copies of its values. Plain property
 * members are generated from the interface description and travel by name through Node's read and
 * write to the chart's getProperty and setProperty; final classes overload read or implement
 * methods where a result has to be computed or an argument checked. Bodies run inside a guard at
 * the COM boundary, ask the chart's access hook where they are no plain property, and call
 * changed() once a change to the model has gone through. In the other direction, the chart object
 * subscribes to the chart's events and raises them at the connected sinks. The last functions
 * create the object for a caller's chart or for a fresh one, and register the class.
 */
#include "platform/chart/control/ChartControl.h"

#include "platform/chart/ChartFile.h"
#include "platform/com/Activation.h"
#include "platform/com/Server.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace chart {

// Built on the first call, so it is ready whatever the order in which other statics are
// initialised. Node::moduleLock and the server module both come here, so objects and class factory
// share one lock.
com::ModuleLock& chartControlLock() {
    static com::ModuleLock lock;
    return lock;
}

namespace {

// ---- Failures ----------------------------------------------------------------------------------

// A failed access as the member boundary reports it: the code with its text and what failed.
[[noreturn]] void fail(HRESULT hr, const std::string& what) {
    // The text in brackets is usually the path that failed: a bad index on the third series gives
    // the system's text for the code followed by " (Series2)". It throws, so it belongs inside a
    // guarded body.
    throw com::Error(hr, com::systemMessage(hr) + " (" + what + ")");
}

// ---- Values between the interfaces and the model -----------------------------------------------

// A property value as a member's type. Colours (OLE_COLOR) keep the bits of the model's value.
template <typename T> T valueAs(const com::Variant& v) {
    // The branch is chosen at compile time. The last one tests sizeof(T) and not plain false, so
    // that it fails only when the template is used with an unlisted type. The BSTR branch detaches
    // its string, which the caller then owns and frees.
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

// This overload and the one for SHORT can stand side by side only while VARIANT_BOOL is a type of
// its own; as one type they would be the same function defined twice. The same holds for the order
// of the tests in valueAs.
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
// Goes through LONG to match valueAs, which casts back. The colour 0x80000005 becomes -2147483643
// here and returns as 0x80000005, since both casts keep the 32 bits.
com::Variant variantOf(OLE_COLOR color) {
    return com::Variant(static_cast<LONG>(color));
}
// The text is only read: an incoming BSTR stays the caller's, so it must not be attached or freed
// here.
com::Variant variantOf(BSTR text) {
    return com::Variant(std::string_view(com::toUtf8(text)));
}

// Throws on an empty name, so that neither the chart file code nor the picture hook is called with
// one; call it within a guarded body.
std::string fileNameOf(BSTR fileName) {
    const std::string name = com::toUtf8(fileName);
    if (name.empty())
        fail(E_INVALIDARG, "no file name");
    return name;
}

// The chart itself has the empty prefix, which must not leave a leading dot: "" and "Header" give
// "Header", "Series1" and "Count" give "Series1.Count".
std::string joinPath(const std::string& prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
}

// ---- The objects -------------------------------------------------------------------------------

// A member's name as a template argument, so that an object can give one member a body of its own
// (an overload of read for Member<"Count">) while the others take the generated one.
template <std::size_t N> struct MemberName {
    // Public because a class type can be a template argument only if its members are.
    char text[N]{};
    // Not explicit, so that Member<"Count"> can be written with the bare literal. N counts the
    // closing zero, which view() drops: "Count" has N = 6 and a view of 5 characters.
    constexpr MemberName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};
// An empty tag: each name makes a different type, which lets overload resolution choose the body
// for a member at compile time.
template <MemberName N> struct Member { static constexpr std::string_view name = N.view(); };

// Declared ahead because ImplOf, and through it Node::open, names classes that are themselves
// derived from Node and defined further down.
template <typename I> class Plain;
class StringsObject;
class AxesObject;
class AxisObject;
class ZoomObject;
class CanvasObject;
class ExportObject;
class ImportObject;

// The class behind an interface a member hands out.
template <typename I> struct ImplOf { using type = Plain<I>; };
// An interface with methods or computed members needs an entry here, or Plain is taken for it.
// ISeries and IValueList have none because their objects need a position besides the path; those
// are opened with the class given explicitly.
template <> struct ImplOf<IStrings> { using type = StringsObject; };
template <> struct ImplOf<IAxes> { using type = AxesObject; };
template <> struct ImplOf<IAxis> { using type = AxisObject; };
template <> struct ImplOf<IZoom> { using type = ZoomObject; };
template <> struct ImplOf<ICanvas> { using type = CanvasObject; };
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

    // An empty path stands for the chart itself. The pointer must not be null, since the members
    // dereference it without a test; createChartControl refuses a null one beforehand.
    Node(std::shared_ptr<Chart> chart, std::string path)
        : chart_(std::move(chart)), path_(std::move(path)) {}

    // A value member reads the property at its path, an object member hands out the object there.
    template <MemberName N, typename T> HRESULT read(Member<N>, T* out) {
        // The path is asked of self() because pathOf is hidden, not overridden, in AxesObject. The
        // choice between object and value must be made at compile time, as valueAs does not
        // compile for an interface pointer. Detaching passes the reference, or the string, on to
        // the caller.
        return answer(out, [&] {
            const std::string path = self().pathOf(Member<N>::name);
            if constexpr (com::disp::IsInterfacePtr<T>::value)
                return open<std::remove_pointer_t<T>>(path).detach();
            else
                return valueAs<T>(property(path));
        });
    }
    template <MemberName N, typename T> HRESULT write(Member<N>, T value) {
        // A refused value leaves by the exception from fail before changed() is reached, so the
        // views are told only of a property that was really set. The failure names the full path,
        // such as "AxisLeft.Minimum" for a member Minimum.
        return guarded([&] {
            const std::string path = self().pathOf(Member<N>::name);
            if (const HRESULT hr = chart_->setProperty(path, variantOf(value)); FAILED(hr))
                fail(hr, path);
            chart_->changed();
            return S_OK;
        });
    }

    std::string pathOf(std::string_view name) const { return joinPath(path_, name); }

protected:
    Chart& chart() const { return *chart_; }
    const std::shared_ptr<Chart>& chartPtr() const { return chart_; }
    const std::string& path() const { return path_; }

    // Code that may throw has to run in here, since no exception may cross a COM call. The
    // interface and class ids go along to identify the source of a failure.
    template <typename F> static HRESULT guarded(F&& body) {
        return com::guard(I::uuid, CLSID_TChart, std::forward<F>(body));
    }
    // Fills a result from a computation at the boundary; the result is cleared first.
    template <typename T, typename F> static HRESULT answer(T* out, F&& compute) {
        // Checked outside the guard, before anything runs: a method that both changes the chart
        // and returns an index changes nothing when the result pointer is null.
        if (!out)
            return E_POINTER;
        *out = T{};
        // The result is assigned only after compute has returned. If it throws, the caller finds
        // the cleared value, which for a BSTR or an interface pointer is null and so leaves
        // nothing to release.
        return guarded([&] {
            *out = compute();
            return S_OK;
        });
    }

    // A result computed from the chart by a member that is no property, once the hook lets it be
    // read.
    template <typename T, typename F>
    HRESULT computed(T* out, std::string_view member, F&& compute) {
        // The hook comes first, so a refused read computes nothing. The cast lets compute return
        // the chart's own number type where the member's type differs.
        return answer(out, [&] {
            checkMember(PropertyAccess::Get, member);
            return static_cast<T>(compute());
        });
    }
    // Runs a change by a member that is no property, once the hook lets it run; the views hear
    // of it.
    template <typename F> HRESULT change(std::string_view member, F&& body) {
        // A throw from the body, such as a bad index in RemoveSeries, skips changed(). As the hook
        // has already been asked here, bodies reach a series through seriesAt and not through
        // SeriesObject::series, which would ask it again.
        return guarded([&] {
            checkMember(PropertyAccess::Set, member);
            body();
            chart_->changed();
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
        // Handing out an object is an access in its own right, checked by the object's path before
        // its members are. Each call creates a new object, so two reads of one member give
        // different COM identities over the same part of the chart. The extra arguments go to the
        // constructor after chart and path.
        check(PropertyAccess::Get, path);
        return com::ComPtr<J>(
            com::ComObject<Impl>::create(chart_, path, std::forward<A>(extra)...));
    }

private:
    // Valid because Self derives from this Node through Generated; a class that names another
    // class as Self would break the cast without a compile error here.
    Self& self() { return static_cast<Self&>(*this); }

    // Shared, so a client that still holds an axis or series object keeps the chart alive after it
    // has released the chart object.
    std::shared_ptr<Chart> chart_;
    std::string path_;
};

// The interfaces' property members, generated from the description: every COM_PROP and COM_PROPGET
// calls Self's read or write with its name. Methods and members with arguments are left to the
// final classes (an object that misses one stays abstract and does not compile).
template <typename I, typename Self> class Generated;

// The description file is included below as a list of macro calls; these definitions turn it into
// classes. Entries that need no generated code expand to nothing.
#define COM_LIBRARY(...)
#define COM_COCLASS(...)
// Opens one specialisation of Generated per interface and leaves it open, so that the property
// entries that follow become its members. The inherited constructor carries chart and path down to
// Node.
#define COM_INTERFACE(Itf, Base, Iid, ...)                                                         \
    template <typename Self> class Generated<Itf, Self> : public Node<Itf, Self> {                 \
    public:                                                                                        \
        using Node<Itf, Self>::Node;
// Closes whichever was opened last, the class of an interface or the struct of an event interface,
// so both kinds of entry must end in it.
#define COM_END                                                                                    \
    }                                                                                              \
    ;
// The name is used twice, joined to get_ and as a string: an entry for Count of type LONG gives
// get_Count(LONG*), which calls read(Member<"Count">{}, pVal). The call goes through Self so that
// an overload in the final class is found.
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
// An outgoing interface has no members to serve: its events fill an empty struct.
#define COM_DISPINTERFACE(Name, ...) struct EventsOf##Name {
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
    // Joins without a dot because the axes lie at the top of the chart's paths: "Axis" and "Left"
    // give "AxisLeft", where the base version would give "Axis.Left". It takes effect only for
    // calls made through self().
    std::string pathOf(std::string_view name) const { return path() + std::string(name); }
};

// One axis, by its path ("AxisLeft", ...): its properties and the chart's conversions through it.
class AxisObject : public Generated<IAxis, AxisObject> {
public:
    using Generated::Generated;
    using Generated::read;

    // The X and the Y variant and CalcPosValue run the same conversion through this object's own
    // axis; they differ in the member name that the hook is given.
    HRESULT CalcXPosValue(double value, LONG* pixel) override {
        return computed(pixel, "CalcXPosValue",
                        [&] { return chart().CalcPosValue(kind(), value); });
    }
    HRESULT CalcYPosValue(double value, LONG* pixel) override {
        return computed(pixel, "CalcYPosValue",
                        [&] { return chart().CalcPosValue(kind(), value); });
    }
    HRESULT CalcPosValue(double value, LONG* pixel) override {
        return computed(pixel, "CalcPosValue", [&] { return chart().CalcPosValue(kind(), value); });
    }
    HRESULT CalcPosPoint(LONG pixel, double* value) override {
        return computed(value, "CalcPosPoint", [&] { return chart().CalcPosPoint(kind(), pixel); });
    }
    // As a non-template this overload wins over the generated read for its one member. The using
    // declaration for Generated::read must stay, since otherwise these overloads would hide the
    // template that serves the other members.
    HRESULT read(Member<"Position">, LONG* out) {
        return computed(out, "Position", [&] { return chart().axisPosition(kind()); });
    }
    HRESULT read(Member<"IStartPosition">, LONG* out) {
        return computed(out, "IStartPosition", [&] { return chart().axisStartPosition(kind()); });
    }
    HRESULT read(Member<"IEndPosition">, LONG* out) {
        return computed(out, "IEndPosition", [&] { return chart().axisEndPosition(kind()); });
    }
    // Derived on each read and not stored: an axis from pixel 40 to pixel 340 has size 300.
    HRESULT read(Member<"IAxisSize">, LONG* out) {
        return computed(out, "IAxisSize", [&] {
            return chart().axisEndPosition(kind()) - chart().axisStartPosition(kind());
        });
    }
    HRESULT read(Member<"DataMinimum">, double* out) {
        return computed(out, "DataMinimum", [&] { return extremes().first; });
    }
    HRESULT read(Member<"DataMaximum">, double* out) {
        return computed(out, "DataMaximum", [&] { return extremes().second; });
    }

private:
    AxisKind kind() const {
        // "AxisTop" leaves "Top". The path must have at least the four characters of "Axis", or
        // substr throws; AxesObject::pathOf builds it so. The view points into the object's own
        // path and stays valid throughout. A side that matches none of the three names counts as
        // left.
        const std::string_view side = std::string_view(path()).substr(4); // after "Axis"
        if (side == "Right")
            return AxisKind::Right;
        if (side == "Top")
            return AxisKind::Top;
        return side == "Bottom" ? AxisKind::Bottom : AxisKind::Left;
    }
    // The data's extremes on the axis; 0 and 0 without points.
    std::pair<double, double> extremes() const {
        return chart().dataExtremes(kind()).value_or(std::pair{0.0, 0.0});
    }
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
            // Indexes start at 0: a header of three lines accepts 0 to 2, and index 3 fails with
            // "Header.Text(3)" in its message.
            if (index < 0 || static_cast<std::size_t>(index) >= lines.size())
                fail(DISP_E_BADINDEX, path() + "(" + std::to_string(index) + ")");
            return com::Variant(std::string_view(lines[static_cast<std::size_t>(index)])).detach();
        });
    }
    // Uses guarded and not change because the hook is asked by the list's own path, "Header.Text",
    // and not by "Header.Text.Clear". For the same reason changed() is called by hand.
    HRESULT Clear() override {
        return guarded([&] {
            linesToChange().clear();
            chart().changed();
            return S_OK;
        });
    }
    HRESULT Add(VARIANT item, LONG* index) override {
        return answer(index, [&] {
            com::Variant text;
            // Converts into a variant of its own, so the caller's item is left untouched; a number
            // is accepted and stored as its text. It comes before the hook and the list are
            // reached, so an item without a text form adds nothing. Whatever code the conversion
            // gives, the caller sees a type mismatch.
            if (const HRESULT hr = VariantChangeType(&text, &item, 0, VT_BSTR); FAILED(hr))
                fail(DISP_E_TYPEMISMATCH, path());
            auto& lines = linesToChange();
            lines.push_back(text.toString());
            chart().changed();
            return static_cast<LONG>(lines.size() - 1);
        });
    }

private:
    std::vector<std::string>& lines() const {
        // The path alone decides the title: "Footer.Text" means the footer, and any other path the
        // header. The reference is to the chart's own list, so changes through it act on the model
        // at once.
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

// The series at a position of the chart's list; one no longer there fails.
Series& seriesAt(Chart& chart, std::size_t index, const std::string& path) {
    // Looked up again on each call, since objects keep a position and the list may have shrunk
    // since they were handed out.
    if (index >= chart.SeriesList.size())
        fail(DISP_E_BADINDEX, path);
    return chart.SeriesList[index];
}

// The position of a point of a series; one past its points fails.
std::size_t pointOf(const Series& series, LONG index, const std::string& path) {
    // Limited by the shorter list, so that an accepted index is valid in both: with 5 x values and
    // 4 y values, 0 to 3 pass and 4 fails.
    if (index < 0 ||
        static_cast<std::size_t>(index) >= std::min(series.XValues.size(), series.YValues.size()))
        fail(DISP_E_BADINDEX, path + "(" + std::to_string(index) + ")");
    return static_cast<std::size_t>(index);
}

// The x or the y values of a series, by the series' position.
class ValueListObject : public Generated<IValueList, ValueListObject> {
public:
    ValueListObject(std::shared_ptr<Chart> chart, std::string path, std::size_t series, bool x)
        : Generated(std::move(chart), std::move(path)), series_(series), x_(x) {}
    using Generated::read;

    HRESULT read(Member<"Count">, LONG* out) {
        return answer(out, [&] { return static_cast<LONG>(values(PropertyAccess::Get).size()); });
    }
    HRESULT read(Member<"MinValue">, double* out) {
        // The flag passed on selects the list, x values when true and y values when false.
        return answer(out, [&] { return series(PropertyAccess::Get).MinValue(x_); });
    }
    HRESULT read(Member<"MaxValue">, double* out) {
        return answer(out, [&] { return series(PropertyAccess::Get).MaxValue(x_); });
    }
    HRESULT get_Value(LONG index, double* value) override {
        return answer(value, [&] {
            const Series& s = series(PropertyAccess::Get);
            return (x_ ? s.XValues : s.YValues)[pointOf(s, index, path())];
        });
    }
    HRESULT put_Value(LONG index, double value) override {
        return guarded([&] {
            // The index is checked before the store, and changed() follows it, so a refused index
            // neither writes nor tells the views.
            Series& s = series(PropertyAccess::Set);
            (x_ ? s.XValues : s.YValues)[pointOf(s, index, path())] = value;
            chart().changed();
            return S_OK;
        });
    }

private:
    Series& series(PropertyAccess access) const {
        // The hook is asked before the position is checked, so a refused access reports the hook's
        // failure even if the series is gone.
        check(access, path());
        return seriesAt(chart(), series_, path());
    }
    const std::vector<double>& values(PropertyAccess access) const {
        const Series& s = series(access);
        return x_ ? s.XValues : s.YValues;
    }

    std::size_t series_;
    // True for the x values, false for the y values; fixed for the life of the object.
    bool x_;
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
        return change("Clear", [&] { seriesAt(chart(), index_, path()).Clear(); });
    }
    // Built on answer because it returns an index, which change cannot, and so it asks the hook
    // and calls changed() itself. The index is the new count less one: a series that had 3 points
    // answers 3.
    HRESULT AddXY(double x, double y, BSTR label, OLE_COLOR color, LONG* index) override {
        return answer(index, [&] {
            Series& s = series(PropertyAccess::Set, "AddXY");
            s.AddXY(x, y, com::toUtf8(label), static_cast<Color>(color));
            chart().changed();
            return s.Count() - 1;
        });
    }
    HRESULT read(Member<"XValues">, IValueList** out) { return valueList(out, "XValues", true); }
    HRESULT read(Member<"YValues">, IValueList** out) { return valueList(out, "YValues", false); }
    HRESULT get_PointColor(LONG index, OLE_COLOR* color) override {
        return answer(color, [&] {
            const Series& s = series(PropertyAccess::Get, "PointColor");
            return static_cast<OLE_COLOR>(s.PointColor(pointOf(s, index, path())));
        });
    }
    // The index is tested inside the body, so a bad one throws before the colour is set and before
    // the views are told.
    HRESULT put_PointColor(LONG index, OLE_COLOR color) override {
        return change("PointColor", [&] {
            Series& s = seriesAt(chart(), index_, path());
            s.SetPointColor(pointOf(s, index, path()), static_cast<Color>(color));
        });
    }
    HRESULT get_PointLabel(LONG index, BSTR* label) override {
        return answer(label, [&] {
            const Series& s = series(PropertyAccess::Get, "PointLabel");
            // Detached from its owner so that the string outlives this call; the caller frees it.
            return com::Bstr(s.PointLabel(pointOf(s, index, path()))).detach();
        });
    }
    // The two flags select x or y values and the smallest or largest one: MaxYValue passes false
    // and true.
    HRESULT MinXValue(double* value) override { return extreme(value, "MinXValue", true, false); }
    HRESULT MaxXValue(double* value) override { return extreme(value, "MaxXValue", true, true); }
    HRESULT MinYValue(double* value) override { return extreme(value, "MinYValue", false, false); }
    HRESULT MaxYValue(double* value) override { return extreme(value, "MaxYValue", false, true); }
    // In this class x positions go through the bottom axis and y positions through the left one,
    // both for a point of the series and for a free value.
    HRESULT CalcXPos(LONG valueIndex, LONG* pixel) override {
        return answer(pixel, [&] {
            const Series& s = series(PropertyAccess::Get, "CalcXPos");
            return chart().CalcPosValue(AxisKind::Bottom,
                                        s.XValues[pointOf(s, valueIndex, path())]);
        });
    }
    HRESULT CalcYPos(LONG valueIndex, LONG* pixel) override {
        return answer(pixel, [&] {
            const Series& s = series(PropertyAccess::Get, "CalcYPos");
            return chart().CalcPosValue(AxisKind::Left, s.YValues[pointOf(s, valueIndex, path())]);
        });
    }
    HRESULT CalcXPosValue(double value, LONG* pixel) override {
        return answer(pixel, [&] {
            // The returned series is not needed; the call is made for its checks. Without it an
            // object whose series is gone would still answer, as the conversion itself uses no
            // series data. ZOrder does the same.
            series(PropertyAccess::Get, "CalcXPosValue");
            return chart().CalcPosValue(AxisKind::Bottom, value);
        });
    }
    HRESULT CalcYPosValue(double value, LONG* pixel) override {
        return answer(pixel, [&] {
            series(PropertyAccess::Get, "CalcYPosValue");
            return chart().CalcPosValue(AxisKind::Left, value);
        });
    }
    HRESULT read(Member<"ZOrder">, LONG* out) {
        return answer(out, [&] {
            series(PropertyAccess::Get, "ZOrder");
            return chart().ZOrder(index_);
        });
    }

private:
    // The series, once the hook lets the member run; a series no longer in the list fails.
    Series& series(PropertyAccess access, std::string_view member) const {
        checkMember(access, member);
        return seriesAt(chart(), index_, path());
    }
    HRESULT valueList(IValueList** out, std::string_view member, bool x) {
        return answer(out, [&] {
            // Called only to refuse a position that no longer exists, before an object is created
            // whose members would then all fail. The new list gets the path "Series0.XValues",
            // say, by which its own members ask the hook later.
            seriesAt(chart(), index_, path());
            return open<IValueList, ValueListObject>(pathOf(member), index_, x).detach();
        });
    }
    HRESULT extreme(double* out, std::string_view member, bool x, bool largest) {
        return answer(out, [&] {
            const Series& s = series(PropertyAccess::Get, member);
            return largest ? s.MaxValue(x) : s.MinValue(x);
        });
    }

    // A position and not a series: the object serves whichever series stands there at the time of
    // a call.
    std::size_t index_;
};

// Zooming: the mouse's switch, and zooming to a rectangle and back.
class ZoomObject : public Generated<IZoom, ZoomObject> {
public:
    using Generated::Generated;
    using Generated::read;

    HRESULT read(Member<"Zoomed">, VARIANT_BOOL* out) {
        return computed(out, "Zoomed", [&] { return toVariantBool(chart().Zoomed()); });
    }
    HRESULT Undo() override {
        return change("Undo", [&] { chart().UndoZoom(); });
    }
    HRESULT ZoomRect(LONG left, LONG top, LONG right, LONG bottom) override {
        return change("ZoomRect", [&] { chart().ZoomRect(Rect{left, top, right, bottom}); });
    }
};

// Drawing over the chart while it is drawn (the after-draw event).
class CanvasObject : public Generated<ICanvas, CanvasObject> {
public:
    using Generated::Generated;

    HRESULT MoveTo(LONG x, LONG y) override {
        return draw("MoveTo", [&] { chart().MoveTo(x, y); });
    }
    HRESULT LineTo(LONG x, LONG y) override {
        return draw("LineTo", [&] { chart().LineTo(x, y); });
    }
    HRESULT Line(LONG x1, LONG y1, LONG x2, LONG y2) override {
        return draw("Line", [&] { chart().Line(x1, y1, x2, y2); });
    }
    HRESULT ClipRectangle(LONG left, LONG top, LONG right, LONG bottom) override {
        return draw("ClipRectangle", [&] {
            chart().ClipRectangle(Rect{left, top, right, bottom});
        });
    }
    HRESULT UnClipRectangle() override {
        return draw("UnClipRectangle", [&] { chart().UnClipRectangle(); });
    }
    HRESULT TextOut(LONG x, LONG y, BSTR text) override {
        return draw("TextOut", [&] { chart().TextOut(x, y, com::toUtf8(text)); });
    }
    HRESULT RotateLabel(LONG x, LONG y, BSTR text, LONG angle) override {
        return draw("RotateLabel", [&] { chart().TextOut(x, y, com::toUtf8(text), angle); });
    }
    // Measuring text asks the hook for a read, while the drawing members above ask for a change.
    HRESULT TextWidth(BSTR text, LONG* width) override {
        return computed(width, "TextWidth", [&] { return chart().TextWidth(com::toUtf8(text)); });
    }
    HRESULT TextHeight(BSTR text, LONG* height) override {
        return computed(height, "TextHeight",
                        [&] { return chart().TextHeight(com::toUtf8(text)); });
    }

private:
    // Differs from change in that it does not call changed(): drawing leaves the model as it is,
    // and telling the views from the after-draw event could start another draw each time one ends.
    template <typename F> HRESULT draw(std::string_view member, F&& body) {
        return guarded([&] {
            checkMember(PropertyAccess::Set, member);
            body();
            return S_OK;
        });
    }
};

// Saving the chart to its file, and its picture to a file or the clipboard.
class ExportObject : public Generated<IExport, ExportObject> {
public:
    ExportObject(std::shared_ptr<Chart> chart, std::string path,
                 std::shared_ptr<const ControlHooks> hooks)
        : Generated(std::move(chart), std::move(path)), hooks_(std::move(hooks)) {}

    HRESULT SaveToFile(BSTR fileName) override {
        return guarded([&] {
            // Saving counts as a read, since the chart is not altered; loading in ImportObject
            // asks for a change.
            checkMember(PropertyAccess::Get, "SaveToFile");
            SaveChartFile(chart(), fileNameOf(fileName));
            return S_OK;
        });
    }
    HRESULT SaveToMetafile(BSTR fileName) override {
        return guarded([&] {
            checkMember(PropertyAccess::Get, "SaveToMetafile");
            // The hook is looked up before the name is read, so without an installed hook the
            // answer is E_NOTIMPL even when the name is empty too.
            hook(hooks_->savePicture, "SaveToMetafile")(chart(), fileNameOf(fileName));
            return S_OK;
        });
    }
    // The picture goes to the clipboard in one format, enhanced or not.
    HRESULT CopyToClipboardMetafile(VARIANT_BOOL) override {
        return guarded([&] {
            checkMember(PropertyAccess::Get, "CopyToClipboardMetafile");
            hook(hooks_->copyPicture, "CopyToClipboardMetafile")(chart());
            return S_OK;
        });
    }

private:
    // An empty std::function would throw std::bad_function_call when called; this turns the case
    // into E_NOTIMPL with the member's name. The returned reference stays valid because hooks_
    // keeps the set alive.
    template <typename F> static const F& hook(const F& installed, std::string_view member) {
        if (!installed)
            fail(E_NOTIMPL, std::string(member));
        return installed;
    }

    std::shared_ptr<const ControlHooks> hooks_;
};

// Loading the chart from its file; a file that does not load leaves the chart as it was.
class ImportObject : public Generated<IImport, ImportObject> {
public:
    using Generated::Generated;

    HRESULT LoadFromFile(BSTR fileName) override {
        return guarded([&] {
            checkMember(PropertyAccess::Set, "LoadFromFile");
            // If loading throws, changed() is not reached, which fits a chart that was left as it
            // was.
            LoadChartFile(chart(), fileNameOf(fileName));
            chart().changed();
            return S_OK;
        });
    }
};

// The chart. Its events reach the sinks advised to its ITChartEvents connection point.
class ChartObject : public Generated<ITChart, ChartObject>,
                    public com::ConnectionPointContainerImpl<ChartObject, ITChartEvents> {
public:
    using Interfaces = com::InterfaceList<ITChart, ISupportErrorInfo, IConnectionPointContainer>;

    // forwardEvents runs while this object is being built and needs chart_, which the base has set
    // by then. Its handlers capture this, so the subscriptions must not outlive the object;
    // keeping them as a member ties the two together.
    ChartObject(std::shared_ptr<Chart> chart, ControlHooks hooks)
        : Generated(std::move(chart), ""),
          hooks_(std::make_shared<const ControlHooks>(std::move(hooks))), events_(forwardEvents()) {
    }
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
            // Tested before the hook, which open asks by "Series" and the index. With two series,
            // 0 and 1 pass, and 2 fails with "Series2" in its message.
            if (index < 0 || static_cast<std::size_t>(index) >= chart().SeriesCount())
                fail(DISP_E_BADINDEX, path);
            return open<ISeries, SeriesObject>(path, static_cast<std::size_t>(index)).detach();
        });
    }
    HRESULT read(Member<"Export">, IExport** out) {
        // Has a body of its own to pass on the hooks, which the generated read knows nothing of.
        // Sharing them lets an Export object work after the chart object has been released.
        return answer(out, [&] { return open<IExport, ExportObject>("Export", hooks_).detach(); });
    }
    HRESULT AddSeries(LONG seriesClass, LONG* index) override {
        return answer(index, [&] {
            checkMember(PropertyAccess::Set, "AddSeries");
            // Takes the class codes as one unbroken run from scLine to scFastLine; a code added
            // outside that run needs these bounds moved.
            if (seriesClass < scLine || seriesClass > scFastLine)
                fail(E_INVALIDARG, "series class " + std::to_string(seriesClass));
            chart().AddSeries(seriesClass);
            chart().changed();
            return static_cast<LONG>(chart().SeriesCount() - 1);
        });
    }
    HRESULT RemoveAllSeries() override {
        return change("RemoveAllSeries", [&] { chart().RemoveAllSeries(); });
    }
    HRESULT Repaint() override {
        return guarded([&] {
            // A missing hook is no failure here, unlike in ShowEditor: the call succeeds and does
            // nothing.
            if (hooks_->repaint)
                hooks_->repaint();
            return S_OK;
        });
    }
    HRESULT ShowEditor(LONG seriesIndex) override {
        return guarded([&] {
            if (!hooks_->showEditor)
                fail(E_NOTIMPL, "ShowEditor");
            // -1 is let through to the hook as it is, beside the positions: with two series, -1, 0
            // and 1 pass. The count is cast to LONG because a comparison with an unsigned count
            // would turn -1 into a huge number.
            if (seriesIndex < -1 || seriesIndex >= static_cast<LONG>(chart().SeriesCount()))
                fail(DISP_E_BADINDEX, "Series" + std::to_string(seriesIndex));
            // Passes the shared pointer, so that an editor can hold on to the chart beyond this
            // call.
            hooks_->showEditor(chartPtr(), seriesIndex);
            return S_OK;
        });
    }
    HRESULT RemoveSeries(LONG index) override {
        return change("RemoveSeries", [&] {
            if (index < 0 || static_cast<std::size_t>(index) >= chart().SeriesCount())
                fail(DISP_E_BADINDEX, "Series" + std::to_string(index));
            chart().RemoveSeries(static_cast<std::size_t>(index));
        });
    }
    HRESULT FreeSeriesColor(VARIANT_BOOL checkBackground, OLE_COLOR* color) override {
        return computed(color, "FreeSeriesColor", [&] {
            // Compares with VARIANT_FALSE and not with VARIANT_TRUE, which is -1, so a client that
            // passes 1 for true is understood as well.
            return static_cast<OLE_COLOR>(
                chart().FreeSeriesColor(checkBackground != VARIANT_FALSE));
        });
    }

private:
    // The chart's events raised at the sinks. A sink's failure is ignored: it must not stop the
    // drawing or the mouse handling that raised it. An axis label keeps the text the sinks leave.
    std::vector<Subscription> forwardEvents() {
        // Each subscription removes its handler when it is destroyed, so the returned vector has
        // to be kept for as long as events are to be forwarded.
        Chart& c = chart();
        std::vector<Subscription> s;
        s.push_back(
            c.OnMouseDown.subscribe([this](int32_t button, int32_t shift, int32_t x, int32_t y) {
                static_cast<void>(raise<ITChartEvents>().OnMouseDown(button, shift, x, y));
            }));
        s.push_back(c.OnMouseMove.subscribe([this](int32_t shift, int32_t x, int32_t y) {
            static_cast<void>(raise<ITChartEvents>().OnMouseMove(shift, x, y));
        }));
        s.push_back(
            c.OnMouseUp.subscribe([this](int32_t button, int32_t shift, int32_t x, int32_t y) {
                static_cast<void>(raise<ITChartEvents>().OnMouseUp(button, shift, x, y));
            }));
        s.push_back(c.OnClickSeries.subscribe([this](int32_t series, int32_t index, int32_t button,
                                                     int32_t shift, int32_t x, int32_t y) {
            static_cast<void>(
                raise<ITChartEvents>().OnClickSeries(series, index, button, shift, x, y));
        }));
        s.push_back(c.OnAfterDraw.subscribe(
            [this] { static_cast<void>(raise<ITChartEvents>().OnAfterDraw()); }));
        s.push_back(c.OnGetAxisLabel.subscribe(
            [this](AxisKind axis, int32_t series, int32_t index, std::string& text) {
                // The label is passed by address, and a sink may free the string and put another
                // in its place. Ownership is therefore given up for the call and taken back
                // afterwards from whatever pointer is there, so that the final string is freed
                // once. The text is a reference, so handlers that run later see the new label.
                BSTR label = com::Bstr(text).detach();
                static_cast<void>(
                    raise<ITChartEvents>().OnGetAxisLabel(axisTypeOf(axis), series, index, &label));
                text = com::Bstr::attach(label).str();
            }));
        return s;
    }

    std::shared_ptr<const ControlHooks> hooks_; // shared with the Export objects
    std::vector<Subscription> events_;          // last: they end before the rest of the object
};

} // namespace

// Meant for C++ callers, so a failure is thrown and not returned. The caller's chart is shared,
// not copied: changes made to it directly and through the control meet in one model.
com::ComPtr<ITChart> createChartControl(std::shared_ptr<Chart> chart, ControlHooks hooks) {
    if (!chart)
        throw com::Error(E_POINTER, "The chart control needs a chart");
    return com::ComPtr<ITChart>(
        com::ComObject<ChartObject>::create(std::move(chart), std::move(hooks)));
}

// Gives an empty pointer for a null control and for an ITChart implemented by another class, so
// the caller has to test the result.
std::shared_ptr<Chart> chartOf(ITChart* control) {
    const auto* object = dynamic_cast<ChartObject*>(control);
    return object ? object->chartPtr() : nullptr;
}

HRESULT createChartInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // Refused after the result has been cleared, so a caller that asks for aggregation finds a
    // null pointer beside the error.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    try {
        com::ComObject<ChartObject>* object = nullptr;
        // An instance made by the class factory gets a new chart and no hooks: ShowEditor and the
        // metafile members then answer E_NOTIMPL, and Repaint does nothing.
        if (const HRESULT hr = com::ComObject<ChartObject>::CreateInstance(
                &object, std::make_shared<Chart>(), ControlHooks{});
            FAILED(hr))
            return hr;
        return com::queryNew(object, riid, ppv);
    } catch (const std::bad_alloc&) {
        // The factory is called across the COM boundary, so running out of memory, in make_shared
        // for instance, must come back as a code.
        return E_OUTOFMEMORY;
    }
}

void registerChartClass() {
    // Static, so the module outlives this function and can go on serving the class. A second call
    // reuses it but runs the registration below again.
    static com::ServerModule module(
        LIBINFO_TeeChart, {{COCLASS_TChart, "", "", &createChartInstance}},
        reinterpret_cast<const void*>(&registerChartClass), chartControlLock());
    com::ComPtr<IUnknown> factory;
    com::check(module.getClassObject(CLSID_TChart, IUnknown::uuid, factory.putVoid()));
    com::check(com::registerClassObject(CLSID_TChart, factory.get()));
}

} // namespace chart

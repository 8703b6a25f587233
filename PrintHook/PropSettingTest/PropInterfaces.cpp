#include "PrintHook/PropSettingTest/PropInterfaces.h"

#include "common/HrCheck.h"
#include "platform/com/CaseInsensitive.h"
#include "platform/com/Error.h"
#include "platform/trace/Trace.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace PH_PropSettings {

namespace {

// The source file named in the reports of failed chart calls.
constexpr const char* SourceFile = "PropInterfaces";

// --- the chart call check

// A failed call shows its report in the "HRCHECK: " box; Yes raises it, No goes on with what the
// call left. The call text is formed only for a failure.
template <typename CallText> void checkCall(HRESULT hr, int line, CallText&& callText) {
    if (FAILED(hr))
        common::hrCheckOrRaise(hr, std::string(callText()).c_str(), SourceFile, line, SourceFile);
}

// An empty chart object is never called through.
template <typename I> I& callable(const com::ComPtr<I>& object, int line) {
    if (!object)
        throw Exception("intf != 0 @ " + std::string(SourceFile) + "/" + std::to_string(line));
    return *object;
}

// --- how each kind meets the chart: the member's type, its text in the reported calls, and the
// conversions between the member and the holder

template <typename K> struct ChartKind;

template <> struct ChartKind<kind::Bool> {
    using Chart = VARIANT_BOOL;
    static constexpr const char* type = "TOLEBOOL";
    static bool toValue(VARIANT_BOOL v) { return v != VARIANT_FALSE; }
    static VARIANT_BOOL toChart(bool v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }
};

template <> struct ChartKind<kind::Long> {
    using Chart = LONG;
    static constexpr const char* type = "long";
    static int32_t toValue(LONG v) { return v; }
    static LONG toChart(int32_t v) { return v; }
};

template <> struct ChartKind<kind::Short> {
    using Chart = SHORT;
    static constexpr const char* type = "short";
    static int32_t toValue(SHORT v) { return v; } // sign-extended
    static SHORT toChart(int32_t v) { return static_cast<SHORT>(static_cast<uint16_t>(v)); }
};

template <> struct ChartKind<kind::Color> {
    using Chart = OLE_COLOR;
    static constexpr const char* type = "OLE_COLOR";
    static int32_t toValue(OLE_COLOR v) { return static_cast<int32_t>(v); } // the same 32 bits
    static OLE_COLOR toChart(int32_t v) { return static_cast<OLE_COLOR>(v); }
};
template <> struct ChartKind<kind::UColor> : ChartKind<kind::Color> {};

template <typename K>
requires std::derived_from<K, kind::Enum>
struct ChartKind<K> {
    using Chart = LONG;
    static inline const std::string type = std::string("Teechart_tlb::") + K::name;
    static int32_t toValue(LONG v) { return v; }
    static LONG toChart(int32_t v) { return v; }
};

template <> struct ChartKind<kind::Float> {
    using Chart = double;
    static constexpr const char* type = "double";
    static double toValue(double v) { return v; }
    static double toChart(double v) { return v; }
};
template <> struct ChartKind<kind::Bound> : ChartKind<kind::Float> {};

template <> struct ChartKind<kind::Text> {
    using Chart = com::Bstr; // read through its out-parameter, passed on as its BSTR
    static constexpr const char* type = "BSTR";
    static std::string toValue(const com::Bstr& v) { return v.str(); } // none reads as empty
    static com::Bstr toChart(const std::string& v) { return com::Bstr(v); }
};

template <typename T> T pass(T v) {
    return v;
}
BSTR pass(const com::Bstr& v) {
    return v.get();
}

template <typename C> std::string getterText(const char* member) {
    return "this->get_" + std::string(member) + "((" + std::string(C::type) + "*)&Value)";
}

template <typename C> std::string setterText(const char* member) {
    if constexpr (std::is_same_v<typename C::Chart, com::Bstr>)
        return "obj->set_" + std::string(member) + "(val.c_bstr())";
    else
        return "obj->set_" + std::string(member) + "( (" + std::string(C::type) +
               ") m_rep.m_value.prop)";
}

// A chart member of one property, by its name; the accessors are generic so that only those a
// kind uses are ever formed.
template <typename Get, typename Put, typename GetAutomatic> struct Member {
    const char* name;
    Get get;
    Put put;
    const char* automaticName; // the axis member that makes this bound automatic
    GetAutomatic getAutomatic;
};

template <typename Get, typename Put, typename GetAutomatic>
Member<Get, Put, GetAutomatic> makeMember(const char* name, const char* automaticName, Get get,
                                          Put put, GetAutomatic getAutomatic) {
    return {name, get, put, automaticName, getAutomatic};
}

#define PH_MEMBER(Key)                                                                             \
    makeMember(                                                                                    \
        #Key, "Automatic" #Key, [](auto* o, auto* v) { return o->get_##Key(v); },                  \
        [](auto* o, auto v) { return o->put_##Key(v); },                                           \
        [](auto* o, auto* v) { return o->get_Automatic##Key(v); })

template <typename K, typename I, typename Get>
typename K::Value readMember(const com::ComPtr<I>& object, const char* name, const Get& get) {
    using C = ChartKind<K>;
    typename C::Chart value{};
    I& target = callable(object, __LINE__);
    checkCall(get(&target, &value), __LINE__, [&] { return getterText<C>(name); });
    return C::toValue(value);
}

template <typename K, typename I, typename Put>
void writeMember(const com::ComPtr<I>& object, const char* name, const Put& put,
                 const typename K::Value& value) {
    using C = ChartKind<K>;
    const auto chartValue = C::toChart(value);
    I& target = callable(object, __LINE__);
    checkCall(put(&target, pass(chartValue)), __LINE__, [&] { return setterText<C>(name); });
}

// A sub-object of a chart object: a counted reference.
template <typename P, typename C>
com::ComPtr<C> subObject(const com::ComPtr<P>& parent, HRESULT (P::*get)(C**), const char* name) {
    com::ComPtr<C> child;
    P& target = callable(parent, __LINE__);
    checkCall((target.*get)(child.put()), __LINE__, [&] {
        return "this->get_" + std::string(name) + "((Teechart_tlb::" + C::name + "**)&Value)";
    });
    return child;
}

// --- the title text: the lines of ITitles::Text as one text

// Blanks and control characters (every character up to the space) off both ends.
std::string trimBlanks(const std::string& text) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

LONG lineCount(IStrings& lines) {
    LONG count = 0;
    checkCall(lines.get_Count(&count), __LINE__, [] { return "this->get_Count((long*)&Value)"; });
    return count;
}

// Every line followed by CR LF (the count asked again before each), then trimmed as a whole.
std::string readTitleText(const com::ComPtr<ITitles>& titles) {
    const com::ComPtr<IStrings> text = subObject(titles, &ITitles::get_Text, "Text");
    IStrings& lines = callable(text, __LINE__);
    std::string joined;
    for (LONG index = 0; index < lineCount(lines); ++index) {
        com::Variant item;
        checkCall(lines.get_Item(index, item.out()), __LINE__,
                  [] { return "this->get_Item(Index, (VARIANT*)&Value)"; });
        joined += item.toString() + "\r\n";
    }
    return trimBlanks(joined);
}

// The list emptied, then the whole text added as one item.
void writeTitleText(const com::ComPtr<ITitles>& titles, const std::string& value) {
    const com::Variant v(value);
    const com::ComPtr<IStrings> text = subObject(titles, &ITitles::get_Text, "Text");
    IStrings& lines = callable(text, __LINE__);
    common::ignoreFailure(lines.Clear()); // the Add below reports what matters
    LONG item = 0;
    checkCall(lines.Add(v, &item), __LINE__, [] { return "istrings->Add(v, &item)"; });
}

// --- chart access by kind

template <typename K> struct ChartAccess {
    template <typename I, typename M>
    static typename K::Value read(const com::ComPtr<I>& object, const M& member) {
        return readMember<K>(object, member.name, member.get);
    }
    template <typename I, typename M>
    static void write(const com::ComPtr<I>& object, const M& member,
                      const typename K::Value& value) {
        writeMember<K>(object, member.name, member.put, value);
    }
};

// Maximum and Minimum are applied only when the chart's Automatic and the bound's own automatic
// member (as the set has just applied them, or as the chart has them) both read false.
template <> struct ChartAccess<kind::Bound> : ChartAccess<kind::Float> {
    template <typename M>
    static void write(const com::ComPtr<IAxis>& axis, const M& member, double value) {
        if (readMember<kind::Bool>(axis, "Automatic", PH_MEMBER(Automatic).get))
            return;
        if (readMember<kind::Bool>(axis, member.automaticName, member.getAutomatic))
            return;
        ChartAccess<kind::Float>::write(axis, member, value);
    }
};

template <> struct ChartAccess<kind::TextList> {
    template <typename M> static std::string read(const com::ComPtr<ITitles>& titles, const M&) {
        return readTitleText(titles);
    }
    template <typename M>
    static void write(const com::ComPtr<ITitles>& titles, const M&, const std::string& value) {
        writeTitleText(titles, value);
    }
};

// --- variants

template <typename K> typename K::Value fromVariant(const VARIANT& v) {
    if constexpr (K::vt == VT_BOOL)
        return v.boolVal != VARIANT_FALSE;
    else if constexpr (K::vt == VT_I4)
        return v.lVal;
    else if constexpr (K::vt == VT_UI4)
        return static_cast<int32_t>(v.ulVal);
    else if constexpr (K::vt == VT_R8)
        return v.dblVal;
    else
        return com::toUtf8(v.bstrVal);
}

template <typename K> com::Variant toVariant(const typename K::Value& value) {
    if constexpr (K::vt == VT_UI4) {
        com::Variant v;
        v.vt = VT_UI4;
        v.ulVal = static_cast<ULONG>(value);
        return v;
    } else if constexpr (K::vt == VT_I4) {
        return com::Variant(LONG(value));
    } else if constexpr (K::vt == VT_BSTR) {
        return com::Variant(std::string_view(value));
    } else {
        return com::Variant(value);
    }
}

template <typename K> void setFromCarrier(kind::Holder<K>& rep, const TPropSpecifier& carrier) {
    com::Variant converted;
    if (FAILED(VariantChangeType(&converted, &carrier.value, 0, K::vt)))
        throw com::Error(DISP_E_TYPEMISMATCH,
                         rep.key() + ": " + com::systemMessage(DISP_E_TYPEMISMATCH), SourceFile);
    rep.m_value.prop = fromVariant<K>(converted);
    rep.m_value.doModify = carrier.doModify;
}

template <typename K> void getToCarrier(const kind::Holder<K>& rep, TPropSpecifier& carrier) {
    carrier.value.clear();
    carrier.value = toVariant<K>(rep.m_value.prop);
    carrier.doModify = rep.m_value.doModify;
}

// Default values: false, 0, 0.0, and for texts the text "0".
template <typename K> typename K::Value defaultOf() {
    if constexpr (std::is_same_v<typename K::Value, std::string>)
        return "0";
    else
        return {};
}

} // namespace

// --- the 74 property classes

#define PH_DEFINE_PROPERTY(Translator, Class, Kind, Key)                                           \
    Class::Class(const std::string& section) : m_rep(section, #Key, defaultOf<kind::Kind>()) {}    \
    void Class::SetProperty(const TPropSpecifier& carrier) {                                       \
        setFromCarrier<kind::Kind>(m_rep, carrier);                                                \
    }                                                                                              \
    void Class::GetProperty(TPropSpecifier& carrier) const {                                       \
        getToCarrier<kind::Kind>(m_rep, carrier);                                                  \
    }                                                                                              \
    void Class::WriteToIniFile(IniFile& ini) const {                                               \
        m_rep.WriteToIniFile(ini);                                                                 \
    }                                                                                              \
    void Class::ReadFromIniFile(const IniFile& ini) {                                              \
        m_rep.ReadFromIniFile(ini);                                                                \
    }                                                                                              \
    void Class::ReadFromChart(com::ComPtr<Translator::Object> object, bool doModify) {             \
        m_rep.m_value.prop = ChartAccess<kind::Kind>::read(object, PH_MEMBER(Key));                \
        m_rep.m_value.doModify = doModify;                                                         \
    }                                                                                              \
    void Class::WriteToChart(com::ComPtr<Translator::Object> object) {                             \
        if (m_rep.m_value.doModify)                                                                \
            ChartAccess<kind::Kind>::write(object, PH_MEMBER(Key), m_rep.m_value.prop);            \
    }                                                                                              \
    std::string Class::GetName() const {                                                           \
        return m_rep.key();                                                                        \
    }
PH_ALL_PROPERTIES(PH_DEFINE_PROPERTY)
#undef PH_DEFINE_PROPERTY

// --- the property sets

#define PH_ADD_PROPERTY(Translator, Class, Kind, Key) add<Class>(section);
#define PH_DEFINE_SET(Set, Properties)                                                             \
    Set::Set(const std::string& section) {                                                         \
        Properties(PH_ADD_PROPERTY)                                                                \
    }
PH_DEFINE_SET(TChartTranslatorImpl, PH_CHART_PROPERTIES)
PH_DEFINE_SET(TAxisTranslatorImpl, PH_AXIS_PROPERTIES)
PH_DEFINE_SET(TTitlesTranslatorImpl, PH_TITLES_PROPERTIES)
PH_DEFINE_SET(TLegendTranslatorImpl, PH_LEGEND_PROPERTIES)
PH_DEFINE_SET(TChartPanelTranslatorImpl, PH_PANEL_PROPERTIES)
PH_DEFINE_SET(TAspectTranslatorImpl, PH_ASPECT_PROPERTIES)
PH_DEFINE_SET(TPenTranslatorImpl, PH_PEN_PROPERTIES)
PH_DEFINE_SET(TAxisLabelsTranslatorImpl, PH_AXIS_LABELS_PROPERTIES)
PH_DEFINE_SET(TAxisTitleTranslatorImpl, PH_AXIS_TITLE_PROPERTIES)
PH_DEFINE_SET(TBrushTranslatorImpl, PH_BRUSH_PROPERTIES)
PH_DEFINE_SET(TChartFontTranslatorImpl, PH_CHART_FONT_PROPERTIES)
#undef PH_DEFINE_SET
#undef PH_ADD_PROPERTY

// --- nodes

TChartTreeNode::~TChartTreeNode() {
    for (Entry& entry : m_children)
        entry.node.reset();
}

void TChartTreeNode::SetProperty(const std::string& path, const TPropSpecifier& carrier) {
    TAbstractSetProperty* property = FindProperty(path);
    if (!property)
        throw Exception("Property " + path + " not found");
    property->SetProperty(carrier);
}

void TChartTreeNode::GetProperty(const std::string& path, TPropSpecifier& carrier) {
    TAbstractSetProperty* property = FindProperty(path);
    if (!property)
        throw Exception("Property " + path + " not found");
    property->GetProperty(carrier);
}

void TChartTreeNode::WriteToIniFile(IniFile& ini) const {
    GetTranslator()->WriteToIniFile(ini);
    for (const Entry& entry : m_children)
        entry.node->WriteToIniFile(ini);
}

void TChartTreeNode::ReadFromIniFile(const IniFile& ini) {
    GetTranslator()->ReadFromIniFile(ini);
    for (const Entry& entry : m_children)
        entry.node->ReadFromIniFile(ini);
}

TAbstractSetProperty* TChartTreeNode::FindProperty(const std::string& path) {
    const std::size_t dot = path.find('.');
    if (dot == std::string::npos || dot == 0)
        return GetTranslator()->FindProperty(path);
    TChartTreeNode* child = FindChild(path.substr(0, dot));
    if (!child)
        throw Exception("Property " + path + " not found");
    return child->FindProperty(path.substr(dot + 1));
}

void TChartTreeNode::AppendPropertyPaths(const std::string& prefix,
                                         std::vector<std::string>& paths) const {
    for (const std::string& name : GetTranslator()->GetNames())
        paths.push_back(prefix + name);
    for (const Entry& entry : m_children)
        entry.node->AppendPropertyPaths(prefix + entry.name + ".", paths);
}

void TChartTreeNode::AddChild(std::string name, std::unique_ptr<TChartTreeNode> child) {
    m_children.push_back({std::move(name), std::move(child)});
}

TChartTreeNode* TChartTreeNode::FindChild(const std::string& name) const {
    for (const Entry& entry : m_children)
        if (com::equalsNoCase(entry.name, name))
            return entry.node.get();
    return nullptr;
}

template <typename Intf, typename Set>
TChartNode<Intf, Set>::TChartNode(const std::string& path, std::span<const ChildLink<Intf>> links)
    : m_translator(path), m_links(links) {
    for (const ChildLink<Intf>& link : m_links)
        AddChild(link.name, link.make(path + link.name));
}

template <typename Intf, typename Set>
void TChartNode<Intf, Set>::ReadFromChart(const com::ComPtr<Intf>& object, bool doModify) {
    m_translator.ReadFromChart(object, doModify);
    for (std::size_t i = 0; i < m_links.size(); ++i)
        m_links[i].read(ChildAt(i), object, doModify);
}

template <typename Intf, typename Set>
void TChartNode<Intf, Set>::WriteToChart(const com::ComPtr<Intf>& object) {
    m_translator.WriteToChart(object);
    for (std::size_t i = 0; i < m_links.size(); ++i)
        m_links[i].write(ChildAt(i), object);
}

namespace {

// A member name as a template argument, for the texts of the reported calls.
template <std::size_t N> struct Name {
    char text[N]{};
    consteval Name(const char (&s)[N]) { std::copy_n(s, N, text); }
};

template <typename G> struct GetterOf;
template <typename P, typename C> struct GetterOf<HRESULT (P::*)(C**)> {
    using Parent = P;
    using Child = C;
};

// The child object a member of the parent's object yields.
template <auto Get, Name member>
com::ComPtr<typename GetterOf<decltype(Get)>::Child>
fetchMember(const com::ComPtr<typename GetterOf<decltype(Get)>::Parent>& parent) {
    return subObject(parent, Get, member.text);
}

// An axis: the chart's Axis asked anew each time, then one of its sides.
template <auto Side, Name side> com::ComPtr<IAxis> fetchAxis(const com::ComPtr<ITChart>& chart) {
    return subObject(subObject(chart, &ITChart::get_Axis, "Axis"), Side, side.text);
}

template <typename Parent, typename Node, auto Fetch>
constexpr ChildLink<Parent> childLink(const char* name) {
    return {name,
            [](const std::string& path) -> std::unique_ptr<TChartTreeNode> {
                return std::make_unique<Node>(path);
            },
            [](TChartTreeNode& child, const com::ComPtr<Parent>& parent, bool doModify) {
                static_cast<Node&>(child).ReadFromChart(Fetch(parent), doModify);
            },
            [](TChartTreeNode& child, const com::ComPtr<Parent>& parent) {
                static_cast<Node&>(child).WriteToChart(Fetch(parent));
            }};
}

#define PH_CHILD(Parent, Node, Member)                                                             \
    childLink<Parent, Node, fetchMember<&Parent::get_##Member, #Member>>(#Member)

constexpr std::array AxisLabelsChildren{PH_CHILD(IAxisLabels, TChartFont, Font)};
constexpr std::array AxisTitleChildren{PH_CHILD(IAxisTitle, TChartFont, Font)};
constexpr std::array TitlesChildren{PH_CHILD(ITitles, TChartBrush, Brush),
                                    PH_CHILD(ITitles, TChartFont, Font),
                                    PH_CHILD(ITitles, TChartPen, Frame)};
constexpr std::array AxisChildren{
    PH_CHILD(IAxis, TChartPen, AxisPen),  PH_CHILD(IAxis, TChartPen, GridPen),
    PH_CHILD(IAxis, TAxisLabels, Labels), PH_CHILD(IAxis, TChartPen, Ticks),
    PH_CHILD(IAxis, TAxisTitle, Title),   PH_CHILD(IAxis, TChartPen, MinorGrid)};
constexpr std::array ChartChildren{
    childLink<ITChart, TChartAxis, fetchAxis<&IAxes::get_Left, "Left">>("AxisLeft"),
    childLink<ITChart, TChartAxis, fetchAxis<&IAxes::get_Bottom, "Bottom">>("AxisBottom"),
    PH_CHILD(ITChart, TChartTitles, Header),
    PH_CHILD(ITChart, TChartTitles, Footer),
    PH_CHILD(ITChart, TChartLegend, Legend),
    PH_CHILD(ITChart, TChartPanel, Panel),
    PH_CHILD(ITChart, TAspect, Aspect)};

#undef PH_CHILD

} // namespace

TChartFont::TChartFont(const std::string& path) : TChartNode(path, {}) {}
TChartBrush::TChartBrush(const std::string& path) : TChartNode(path, {}) {}
TChartPen::TChartPen(const std::string& path) : TChartNode(path, {}) {}
TAspect::TAspect(const std::string& path) : TChartNode(path, {}) {}
TChartPanel::TChartPanel(const std::string& path) : TChartNode(path, {}) {}
TChartLegend::TChartLegend(const std::string& path) : TChartNode(path, {}) {}
TAxisTitle::TAxisTitle(const std::string& path) : TChartNode(path, AxisTitleChildren) {}
TAxisLabels::TAxisLabels(const std::string& path) : TChartNode(path, AxisLabelsChildren) {}
TChartTitles::TChartTitles(const std::string& path) : TChartNode(path, TitlesChildren) {}
TChartAxis::TChartAxis(const std::string& path) : TChartNode(path, AxisChildren) {}

TChartClassTree::TChartClassTree(const std::string& rootName)
    : TChartNode(rootName, ChartChildren) {}

TChartClassTree::~TChartClassTree() {
    OutputDebugString("TChartClassTree destructor");
}

template class TChartNode<IChartFont, TChartFontTranslatorImpl>;
template class TChartNode<IBrush, TBrushTranslatorImpl>;
template class TChartNode<IPen, TPenTranslatorImpl>;
template class TChartNode<IAxisTitle, TAxisTitleTranslatorImpl>;
template class TChartNode<IAxisLabels, TAxisLabelsTranslatorImpl>;
template class TChartNode<IAspect, TAspectTranslatorImpl>;
template class TChartNode<IPanel, TChartPanelTranslatorImpl>;
template class TChartNode<ILegend, TLegendTranslatorImpl>;
template class TChartNode<ITitles, TTitlesTranslatorImpl>;
template class TChartNode<IAxis, TAxisTranslatorImpl>;
template class TChartNode<ITChart, TChartTranslatorImpl>;

} // namespace PH_PropSettings

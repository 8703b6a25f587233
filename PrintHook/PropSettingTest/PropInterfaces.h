// The property model behind TChartSettings: the fixed tree of nodes that mirrors the chart's
// object model, one property set per node and one property class per chart property. A property
// keeps its value and doModify flag in an ini value holder and moves them between the chart (read
// and written member by member through the chart control's interfaces), the ini file and the
// variants of GetProperty and SetProperty.
//
// Naming: a class named after a chart object and ending in Translator (TAxisTranslator) is the
// abstract base of that object's properties; the same name ending in TranslatorImpl is the
// property set that holds them. The 74 property classes are generated from the tables below.
//
// Failures: a failed chart call raises com::Error carrying its code, with the report "'%s': %s @
// %s/%d" (or "(%s) Error: %lX (%ld) @ %s/%d" when the system has no text for the code); an empty
// chart object is never called through and raises Exception "intf != 0 @ PropInterfaces/%d"; a
// value that does not convert raises com::Error carrying DISP_E_TYPEMISMATCH.
#pragma once

#include "PrintHook/PropSettingTest/IniValueInterfaces.h"
#include "PrintHook/PropSettingTest/Propsettings.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace PH_PropSettings {

// Value kinds: the holder a property keeps its value in and the variant type of GetProperty and
// SetProperty. How each kind meets the chart is PropInterfaces.cpp's.
namespace kind {
struct Bool {
    using Value = bool;
    static constexpr VARTYPE vt = VT_BOOL;
};
struct Long {
    using Value = int32_t;
    static constexpr VARTYPE vt = VT_I4;
};
struct Short : Long {}; // the font Charset: 16 bits at the chart
struct Color : Long {}; // OLE_COLOR bits in the signed holder
struct UColor : Color { // the same, handed out and taken as VT_UI4
    static constexpr VARTYPE vt = VT_UI4;
};
struct Enum : Long {}; // a chart enumeration's numeric value
struct Float {
    using Value = double;
    static constexpr VARTYPE vt = VT_R8;
};
struct Bound : Float {}; // an axis Maximum or Minimum: applied only while not automatic
struct Text {
    using Value = std::string;
    static constexpr VARTYPE vt = VT_BSTR;
};
struct TextList : Text {}; // a title's lines as one text

#define PH_ENUM_KIND(Name)                                                                         \
    struct Name : Enum {                                                                           \
        static constexpr const char* name = #Name;                                                 \
    };
PH_ENUM_KIND(EBrushStyle)
PH_ENUM_KIND(EAxisLabelStyle)
PH_ENUM_KIND(EChartPenStyle)
PH_ENUM_KIND(EBorderStyle)
PH_ENUM_KIND(EPanelBevel)
PH_ENUM_KIND(ELegendAlignment)
PH_ENUM_KIND(ETitleAlignment)
#undef PH_ENUM_KIND

template <typename K> using Holder = TIniInterface<typename K::Value>;
} // namespace kind

// --- properties

class TAbstractSetProperty {
public:
    TAbstractSetProperty() = default;
    TAbstractSetProperty(const TAbstractSetProperty&) = delete;
    TAbstractSetProperty& operator=(const TAbstractSetProperty&) = delete;
    // Converts the variant to the property's kind and takes it with the flag; a variant that does
    // not convert raises com::Error(DISP_E_TYPEMISMATCH) and leaves value and flag as they were.
    virtual void SetProperty(const TPropSpecifier& carrier) = 0;
    // The value in the kind's variant type, and the flag.
    virtual void GetProperty(TPropSpecifier& carrier) const = 0;
    virtual ~TAbstractSetProperty() = default;
};

// The properties of one kind of chart object. Each chart operation takes its own reference.
template <typename Intf> class TTranslator : public TAbstractSetProperty {
public:
    using Object = Intf;
    // The value under the key, then the flag under the key followed by "_doModify".
    virtual void WriteToIniFile(IniFile& ini) const = 0;
    // A missing key gives the default, a missing flag false.
    virtual void ReadFromIniFile(const IniFile& ini) = 0;
    // The chart's value, and the flag replaced by doModify.
    virtual void ReadFromChart(com::ComPtr<Intf> object, bool doModify) = 0;
    // Applies the value when the flag is set; otherwise touches nothing.
    virtual void WriteToChart(com::ComPtr<Intf> object) = 0;
    // The key: the property's name and ini key.
    virtual std::string GetName() const = 0;
};

using TChartTranslator = TTranslator<ITChart>;
using TAxisTranslator = TTranslator<IAxis>;
using TTitlesTranslator = TTranslator<ITitles>;
using TLegendTranslator = TTranslator<ILegend>;
using TChartPanelTranslator = TTranslator<IPanel>;
using TAspectTranslator = TTranslator<IAspect>;
using TPenTranslator = TTranslator<IPen>;
using TAxisLabelsTranslator = TTranslator<IAxisLabels>;
using TAxisTitleTranslator = TTranslator<IAxisTitle>;
using TBrushTranslator = TTranslator<IBrush>;
using TChartFontTranslator = TTranslator<IChartFont>;

// The catalogue, one list per property set in its order: X(translator, class, kind, key). The key
// names the chart member too, except for the title's Caption, which is its Text list.
#define PH_CHART_PROPERTIES(X)                                                                     \
    X(TChartTranslator, TChartClipPoints, Bool, ClipPoints)                                        \
    X(TChartTranslator, TChartEnabled, Bool, Enabled)                                              \
    X(TChartTranslator, TChartVisible, Bool, Visible)

#define PH_AXIS_PROPERTIES(X)                                                                      \
    X(TAxisTranslator, TAxisAutomatic, Bool, Automatic)                                            \
    X(TAxisTranslator, TAxisAutomaticMaximum, Bool, AutomaticMaximum)                              \
    X(TAxisTranslator, TAxisAutomaticMinimum, Bool, AutomaticMinimum)                              \
    X(TAxisTranslator, TAxisIncrement, Float, Increment)                                           \
    X(TAxisTranslator, TAxisInverted, Bool, Inverted)                                              \
    X(TAxisTranslator, TAxisMaximum, Bound, Maximum)                                               \
    X(TAxisTranslator, TAxisMinimum, Bound, Minimum)                                               \
    X(TAxisTranslator, TAxisMinorTickCount, Long, MinorTickCount)                                  \
    X(TAxisTranslator, TAxisMinorTickLength, Long, MinorTickLength)                                \
    X(TAxisTranslator, TAxisTickOnLabelsOnly, Bool, TickOnLabelsOnly)                              \
    X(TAxisTranslator, TAxisTitleSize, Long, TitleSize)                                            \
    X(TAxisTranslator, TAxisVisible, Bool, Visible)                                                \
    X(TAxisTranslator, TAxisGridCentered, Bool, GridCentered)                                      \
    X(TAxisTranslator, TAxisPositionPercent, Float, PositionPercent)                               \
    X(TAxisTranslator, TAxisStartPosition, Float, StartPosition)                                   \
    X(TAxisTranslator, TAxisEndPosition, Float, EndPosition)

#define PH_TITLES_PROPERTIES(X)                                                                    \
    X(TTitlesTranslator, TTitlesAdjustFrame, Bool, AdjustFrame)                                    \
    X(TTitlesTranslator, TTitlesAlignment, ETitleAlignment, Alignment)                             \
    X(TTitlesTranslator, TTitlesVisible, Bool, Visible)                                            \
    X(TTitlesTranslator, TTitlesColor, Color, Color)                                               \
    X(TTitlesTranslator, TTitlesCaption, TextList, Caption)

#define PH_LEGEND_PROPERTIES(X)                                                                    \
    X(TLegendTranslator, TLegendAlignment, ELegendAlignment, Alignment)                            \
    X(TLegendTranslator, TLegendColor, UColor, Color)                                              \
    X(TLegendTranslator, TLegendVisible, Bool, Visible)

#define PH_PANEL_PROPERTIES(X)                                                                     \
    X(TChartPanelTranslator, TPanelBevelInner, EPanelBevel, BevelInner)                            \
    X(TChartPanelTranslator, TPanelBevelOuter, EPanelBevel, BevelOuter)                            \
    X(TChartPanelTranslator, TPanelBevelWidth, Long, BevelWidth)                                   \
    X(TChartPanelTranslator, TPanelBevelOffset, Long, BevelOffset)                                 \
    X(TChartPanelTranslator, TPanelBorderStyle, EBorderStyle, BorderStyle)                         \
    X(TChartPanelTranslator, TPanelColor, UColor, Color)                                           \
    X(TChartPanelTranslator, TPanelMarginLeft, Long, MarginLeft)                                   \
    X(TChartPanelTranslator, TPanelMarginTop, Long, MarginTop)                                     \
    X(TChartPanelTranslator, TPanelMarginRight, Long, MarginRight)                                 \
    X(TChartPanelTranslator, TPanelMarginBottom, Long, MarginBottom)

#define PH_ASPECT_PROPERTIES(X)                                                                    \
    X(TAspectTranslator, TAspectApplyZOrder, Bool, ApplyZOrder)                                    \
    X(TAspectTranslator, TAspectChart3DPercent, Long, Chart3DPercent)                              \
    X(TAspectTranslator, TAspectView3D, Bool, View3D)                                              \
    X(TAspectTranslator, TAspectRotation, Long, Rotation)                                          \
    X(TAspectTranslator, TAspectElevation, Long, Elevation)                                        \
    X(TAspectTranslator, TAspectZoom, Long, Zoom)                                                  \
    X(TAspectTranslator, TAspectZoomText, Bool, ZoomText)                                          \
    X(TAspectTranslator, TAspectHorizOffset, Long, HorizOffset)                                    \
    X(TAspectTranslator, TAspectVertOffset, Long, VertOffset)                                      \
    X(TAspectTranslator, TAspectTilt, Long, Tilt)                                                  \
    X(TAspectTranslator, TAspectOrthogonal, Bool, Orthogonal)                                      \
    X(TAspectTranslator, TAspectPerspective, Long, Perspective)

#define PH_PEN_PROPERTIES(X)                                                                       \
    X(TPenTranslator, TPenColor, Color, Color)                                                     \
    X(TPenTranslator, TPenWidth, Long, Width)                                                      \
    X(TPenTranslator, TPenStyle, EChartPenStyle, Style)                                            \
    X(TPenTranslator, TPenVisible, Bool, Visible)

#define PH_AXIS_LABELS_PROPERTIES(X)                                                               \
    X(TAxisLabelsTranslator, TAxisLabelsAngle, Long, Angle)                                        \
    X(TAxisLabelsTranslator, TAxisLabelsVisible, Bool, Visible)                                    \
    X(TAxisLabelsTranslator, TAxisLabelsOnAxis, Bool, OnAxis)                                      \
    X(TAxisLabelsTranslator, TAxisLabelsRoundFirstLabel, Bool, RoundFirstLabel)                    \
    X(TAxisLabelsTranslator, TAxisLabelsSeparation, Long, Separation)                              \
    X(TAxisLabelsTranslator, TAxisLabelsSize, Long, Size)                                          \
    X(TAxisLabelsTranslator, TAxisLabelsStyle, EAxisLabelStyle, Style)                             \
    X(TAxisLabelsTranslator, TAxisLabelsValueFormat, Text, ValueFormat)

#define PH_AXIS_TITLE_PROPERTIES(X)                                                                \
    X(TAxisTitleTranslator, TAxisTitleAngle, Long, Angle)                                          \
    X(TAxisTitleTranslator, TAxisTitleCaption, Text, Caption)

#define PH_BRUSH_PROPERTIES(X)                                                                     \
    X(TBrushTranslator, TBrushColor, UColor, Color)                                                \
    X(TBrushTranslator, TBrushStyle, EBrushStyle, Style)

#define PH_CHART_FONT_PROPERTIES(X)                                                                \
    X(TChartFontTranslator, TChartFontName, Text, Name)                                            \
    X(TChartFontTranslator, TChartFontSize, Long, Size)                                            \
    X(TChartFontTranslator, TChartFontBold, Bool, Bold)                                            \
    X(TChartFontTranslator, TChartFontItalic, Bool, Italic)                                        \
    X(TChartFontTranslator, TChartFontUnderline, Bool, Underline)                                  \
    X(TChartFontTranslator, TChartFontStrikethrough, Bool, Strikethrough)                          \
    X(TChartFontTranslator, TChartFontCharset, Short, Charset)                                     \
    X(TChartFontTranslator, TChartFontColor, Color, Color)                                         \
    X(TChartFontTranslator, TChartFontHeight, Long, Height)

#define PH_ALL_PROPERTIES(X)                                                                       \
    PH_CHART_PROPERTIES(X)                                                                         \
    PH_AXIS_PROPERTIES(X)                                                                          \
    PH_TITLES_PROPERTIES(X)                                                                        \
    PH_LEGEND_PROPERTIES(X)                                                                        \
    PH_PANEL_PROPERTIES(X)                                                                         \
    PH_ASPECT_PROPERTIES(X)                                                                        \
    PH_PEN_PROPERTIES(X)                                                                           \
    PH_AXIS_LABELS_PROPERTIES(X)                                                                   \
    PH_AXIS_TITLE_PROPERTIES(X)                                                                    \
    PH_BRUSH_PROPERTIES(X)                                                                         \
    PH_CHART_FONT_PROPERTIES(X)

// One property: its ini value holder m_rep, built from (section, key, default); the default is
// false, 0, 0.0 or the text "0".
#define PH_DECLARE_PROPERTY(Translator, Class, Kind, Key)                                          \
    class Class final : public Translator {                                                        \
    public:                                                                                        \
        explicit Class(const std::string& section);                                                \
        void SetProperty(const TPropSpecifier& carrier) override;                                  \
        void GetProperty(TPropSpecifier& carrier) const override;                                  \
        void WriteToIniFile(IniFile& ini) const override;                                          \
        void ReadFromIniFile(const IniFile& ini) override;                                         \
        void ReadFromChart(com::ComPtr<Translator::Object> object, bool doModify) override;        \
        void WriteToChart(com::ComPtr<Translator::Object> object) override;                        \
        std::string GetName() const override;                                                      \
                                                                                                   \
    private:                                                                                       \
        kind::Holder<kind::Kind> m_rep;                                                            \
    };
PH_ALL_PROPERTIES(PH_DECLARE_PROPERTY)
#undef PH_DECLARE_PROPERTY

// --- property sets

class TAbstractChartSettings {
public:
    TAbstractChartSettings() = default;
    TAbstractChartSettings(const TAbstractChartSettings&) = delete;
    TAbstractChartSettings& operator=(const TAbstractChartSettings&) = delete;
    virtual void WriteToIniFile(IniFile& ini) const = 0;
    virtual void ReadFromIniFile(const IniFile& ini) = 0;
    // The first property whose name equals name exactly; null when none does.
    virtual TAbstractSetProperty* FindProperty(const std::string& name) const = 0;
    virtual ~TAbstractChartSettings() = default;
    // The names of the properties, in order.
    virtual std::vector<std::string> GetNames() const = 0;
};

// The ordered properties of one kind of chart object; every operation goes through them in the
// order they were added.
template <typename Intf> class TTranslatorSet : public TAbstractChartSettings {
public:
    using Property = TTranslator<Intf>;

    void WriteToIniFile(IniFile& ini) const override {
        for (const auto& property : m_properties)
            property->WriteToIniFile(ini);
    }
    void ReadFromIniFile(const IniFile& ini) override {
        for (const auto& property : m_properties)
            property->ReadFromIniFile(ini);
    }
    Property* FindProperty(const std::string& name) const override {
        for (const auto& property : m_properties)
            if (property->GetName() == name)
                return property.get();
        return nullptr;
    }
    ~TTranslatorSet() override {
        for (auto& property : m_properties)
            property.reset();
    }
    std::vector<std::string> GetNames() const override {
        std::vector<std::string> names;
        for (const auto& property : m_properties)
            names.push_back(property->GetName());
        return names;
    }

    // The sweeps: each property gets its own reference to the object. A failure ends the sweep.
    void ReadFromChart(const com::ComPtr<Intf>& object, bool doModify) {
        for (const auto& property : m_properties)
            property->ReadFromChart(object, doModify);
    }
    void WriteToChart(const com::ComPtr<Intf>& object) {
        for (const auto& property : m_properties)
            property->WriteToChart(object);
    }

protected:
    template <typename P> void add(const std::string& section) {
        m_properties.push_back(std::make_unique<P>(section));
    }

private:
    std::vector<std::unique_ptr<Property>> m_properties;
};

#define PH_DECLARE_SET(Set, Intf)                                                                  \
    class Set final : public TTranslatorSet<Intf> {                                                \
    public:                                                                                        \
        explicit Set(const std::string& section);                                                  \
    };
PH_DECLARE_SET(TChartTranslatorImpl, ITChart)
PH_DECLARE_SET(TAxisTranslatorImpl, IAxis)
PH_DECLARE_SET(TTitlesTranslatorImpl, ITitles)
PH_DECLARE_SET(TLegendTranslatorImpl, ILegend)
PH_DECLARE_SET(TChartPanelTranslatorImpl, IPanel)
PH_DECLARE_SET(TAspectTranslatorImpl, IAspect)
PH_DECLARE_SET(TPenTranslatorImpl, IPen)
PH_DECLARE_SET(TAxisLabelsTranslatorImpl, IAxisLabels)
PH_DECLARE_SET(TAxisTitleTranslatorImpl, IAxisTitle)
PH_DECLARE_SET(TBrushTranslatorImpl, IBrush)
PH_DECLARE_SET(TChartFontTranslatorImpl, IChartFont)
#undef PH_DECLARE_SET

// --- nodes

// One place in the tree: a property set and named children, owned, in creation order. A node has
// no name of its own; it is the key of its entry in the parent's list.
class TChartTreeNode {
public:
    TChartTreeNode() = default;
    TChartTreeNode(const TChartTreeNode&) = delete;
    TChartTreeNode& operator=(const TChartTreeNode&) = delete;
    // Deletes the children from the first, each taken out of its entry first.
    virtual ~TChartTreeNode();
    // "Property %s not found" with the path when it names no property.
    virtual void SetProperty(const std::string& path, const TPropSpecifier& carrier);
    virtual void GetProperty(const std::string& path, TPropSpecifier& carrier);
    // Own set first, then the children in order.
    virtual void WriteToIniFile(IniFile& ini) const;
    virtual void ReadFromIniFile(const IniFile& ini);
    virtual TAbstractChartSettings* GetTranslator() = 0;
    virtual const TAbstractChartSettings* GetTranslator() const = 0;
    // Splits the path at its first "."; a path without one, or starting with it, is a name of the
    // own set (null when none). Otherwise the head names a child (without regard to case) that
    // resolves the tail; a head no child bears raises "Property %s not found" with this path.
    virtual TAbstractSetProperty* FindProperty(const std::string& path);

    // The dotted paths of the properties of this node and below, each after prefix.
    void AppendPropertyPaths(const std::string& prefix, std::vector<std::string>& paths) const;

protected:
    void AddChild(std::string name, std::unique_ptr<TChartTreeNode> child);
    TChartTreeNode& ChildAt(std::size_t index) const { return *m_children.at(index).node; }

private:
    struct Entry {
        std::string name;
        std::unique_ptr<TChartTreeNode> node;
    };
    TChartTreeNode* FindChild(const std::string& name) const;

    std::vector<Entry> m_children;
};

// How a node makes one child and hands it the chart object taken from its own.
template <typename Parent> struct ChildLink {
    const char* name;
    std::unique_ptr<TChartTreeNode> (*make)(const std::string& path);
    void (*read)(TChartTreeNode& child, const com::ComPtr<Parent>& parent, bool doModify);
    void (*write)(TChartTreeNode& child, const com::ComPtr<Parent>& parent);
};

// A node bound to one kind of chart object. The constructor builds the set with the node's path
// text (its ini section) and then the children, each with the path text followed by its name.
template <typename Intf, typename Set> class TChartNode : public TChartTreeNode {
public:
    using Object = Intf;

    TAbstractChartSettings* GetTranslator() override { return &m_translator; }
    const TAbstractChartSettings* GetTranslator() const override { return &m_translator; }

    // Own set first, then each child with its chart object, which is fetched for every child.
    void ReadFromChart(const com::ComPtr<Intf>& object, bool doModify);
    void WriteToChart(const com::ComPtr<Intf>& object);

protected:
    TChartNode(const std::string& path, std::span<const ChildLink<Intf>> links);

private:
    Set m_translator;
    std::span<const ChildLink<Intf>> m_links;
};

#define PH_DECLARE_NODE(Node, Intf, Set)                                                           \
    class Node final : public TChartNode<Intf, Set> {                                              \
    public:                                                                                        \
        explicit Node(const std::string& path);                                                    \
    };
PH_DECLARE_NODE(TChartFont, IChartFont, TChartFontTranslatorImpl)
PH_DECLARE_NODE(TChartBrush, IBrush, TBrushTranslatorImpl)
PH_DECLARE_NODE(TChartPen, IPen, TPenTranslatorImpl)
PH_DECLARE_NODE(TAxisTitle, IAxisTitle, TAxisTitleTranslatorImpl)
PH_DECLARE_NODE(TAxisLabels, IAxisLabels, TAxisLabelsTranslatorImpl)
PH_DECLARE_NODE(TAspect, IAspect, TAspectTranslatorImpl)
PH_DECLARE_NODE(TChartPanel, IPanel, TChartPanelTranslatorImpl)
PH_DECLARE_NODE(TChartLegend, ILegend, TLegendTranslatorImpl)
PH_DECLARE_NODE(TChartTitles, ITitles, TTitlesTranslatorImpl)
PH_DECLARE_NODE(TChartAxis, IAxis, TAxisTranslatorImpl)
#undef PH_DECLARE_NODE

// The root, bound to the chart itself; its path text is its name ("Chart"). Writes "TChartClassTree
// destructor" to the debug output when destroyed.
class TChartClassTree final : public TChartNode<ITChart, TChartTranslatorImpl> {
public:
    explicit TChartClassTree(const std::string& rootName);
    ~TChartClassTree() override;
};

} // namespace PH_PropSettings

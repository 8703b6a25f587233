#include "Viewer/forms/ColorForm.h"

#include "platform/com/Bstr.h"
#include "platform/com/CallFault.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/vb/Error.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <utility>

namespace viewerforms {

namespace {

const char* const colorCaption = "Change Color and Line Style";
const char* const colorProperty = "Color";
const char* const lineStyleProperty = "LineStyle";
const char* const lineStyleCaptions[frmColor::LineStyleCount] = {
    "Solid", "Dashed", "Dot", "Dash Dot", "Dash Dot Dot", "Clear", "Inside Frame"};

// Every read and write of the window ignores its failures: the step is skipped.
template <typename F> void ignoringErrors(F&& step) {
    com::passOverFailure(std::forward<F>(step));
}

com::ComPtr<IPropertyList> propertiesOf(ISpectrumDataset& dataset) {
    com::ComPtr<IPropertyList> list;
    com::check(dataset.get_Properties(list.put()));
    return list;
}

// The entry of the property list; none when it has no such entry.
std::optional<com::Variant> readProperty(IPropertyList& list, const char* name) {
    com::Variant value;
    if (FAILED(list.get_Item(com::Variant(name), value.out())))
        return std::nullopt;
    return value;
}

// Writes the entry, adding it when the list has none of that name.
void writeProperty(IPropertyList& list, const char* name, const com::Variant& value) {
    if (SUCCEEDED(list.put_Item(com::Variant(name), value)))
        return;
    com::check(list.Add(com::Bstr(name).get(), value));
}

} // namespace

frmColor::frmColor(QWidget* parent) : Form("frmColor", parent) {
    setWindowTitle(QString::fromUtf8(colorCaption));
    buildLayout();
}

void frmColor::spec(com::ComPtr<ISpectrumDataset> dataset) {
    m_dataset = std::move(dataset);
    ignoringErrors([&] { showDataset(); });
}

void frmColor::Apply() {
    storeChoice();
    redraw();
}

void frmColor::Close() {
    unload();
}

void frmColor::buildLayout() {
    auto* styles = new QGroupBox(QStringLiteral("Line Style"), this);
    styles->setObjectName(QStringLiteral("fraLineStyle"));
    auto* styleColumn = new QVBoxLayout(styles);
    for (int i = 0; i < LineStyleCount; ++i) {
        auto* option = new QRadioButton(QString::fromUtf8(lineStyleCaptions[i]), styles);
        option->setObjectName(QStringLiteral("optLineStyle%1").arg(i));
        styleColumn->addWidget(option);
        m_lineStyles.at(static_cast<std::size_t>(i)) = option;
    }

    auto* choices = new QHBoxLayout;
    choices->addLayout(m_colors.layout());
    choices->addWidget(styles);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addLayout(closeAndApplyButtons(
        *this, [this] { Close(); }, [this] { Apply(); }));
}

// The first selected line style; 0 when none is selected.
int16_t frmColor::selectedLineStyle() const {
    for (std::size_t i = 0; i < m_lineStyles.size(); ++i) {
        if (m_lineStyles[i]->isChecked())
            return static_cast<int16_t>(i);
    }
    return 0;
}

ISpectrumDataset& frmColor::dataset() const {
    if (!m_dataset)
        throw vb::Error(vb::errObjectNotSet);
    return *m_dataset;
}

void frmColor::showDataset() {
    const auto list = propertiesOf(dataset());
    const auto color = readProperty(*list, colorProperty);
    m_colors.select(paletteIndexOf(color ? color->toLong() : Palette[0]));
    const auto style = readProperty(*list, lineStyleProperty);
    const int position = style ? style->toShort() : 0;
    if (position >= 0 && position < LineStyleCount)
        m_lineStyles.at(static_cast<std::size_t>(position))->setChecked(true);
}

void frmColor::storeChoice() {
    ignoringErrors([&] {
        writeProperty(*propertiesOf(dataset()), colorProperty,
                      com::Variant(LONG{m_colors.selectedColor()}));
    });
    ignoringErrors([&] {
        writeProperty(*propertiesOf(dataset()), lineStyleProperty,
                      com::Variant(SHORT{selectedLineStyle()}));
    });
}

// The dataset's drawing object redraws it, the view takes its current dataset again and
// repaints its chart.
void frmColor::redraw() {
    ignoringErrors([&] {
        com::ComPtr<IDispatch> drawing;
        com::check(dataset().get_ObjectRef(drawing.put()));
        com::callMethod(drawing.get(), "DataUpdate");
    });
    ignoringErrors([&] {
        const com::Variant current = com::getProperty(cdoc.get(), "CSpectrum");
        com::putProperty(cdoc.get(), "CSpectrum", current);
    });
    ignoringErrors([&] {
        const com::Variant chart = com::getProperty(cdoc.get(), "miGSControl");
        if (chart.vt != VT_DISPATCH || !chart.pdispVal)
            throw vb::Error(vb::errObjectNotSet);
        com::callMethod(chart.pdispVal, "Repaint");
    });
}

void ShowColorForm(QWidget* owner, com::ComPtr<IDispatch> viewControl,
                   com::ComPtr<ISpectrumDataset> dataset) {
    auto& form = forms::load<frmColor>(owner);
    form.spec(std::move(dataset));
    form.cdoc = std::move(viewControl);
    forms::showModal(form, owner);
}

} // namespace viewerforms

#include "analysis/print/frmSelectTemplate.h"

#include "analysis/print/ReportLayout.h"
#include "platform/ui/MessageService.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

namespace {

constexpr unsigned BrowseFlags = 0x4800; // path must exist, share aware
const QColor Chosen(0, 255, 0);
const QColor LightCyan(0xC0, 0xFF, 0xFF); // &H00FFFFC0&

// The picture of a template: its page with the regions it holds.
QPixmap layoutPicture(const analysis::ReportLayout& layout) {
    const QSize page = layout.landscape ? QSize(64, 46) : QSize(46, 64);
    QPixmap picture(page);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, page.width() - 1, page.height() - 1);
    const int perPage = layout.regionsPerPage;
    const int columns = perPage >= 4 ? 2 : 1;
    const int rows = (perPage + columns - 1) / columns;
    const int w = (page.width() - 4) / columns;
    const int h = (page.height() - 4) / rows;
    for (int i = 0; i < perPage; ++i) {
        const QRect cell(2 + (i % columns) * w, 2 + (i / columns) * h, w - 2, h - 2);
        const int chartHeight = layout.showTable ? cell.height() * 3 / 5 : cell.height();
        painter.setPen(QColor(0, 0, 160));
        for (int x = 1; x < cell.width() - 1; ++x) {
            const double t = static_cast<double>(x) / cell.width();
            const int peak =
                static_cast<int>(chartHeight * 0.8 * std::exp(-60 * (t - 0.5) * (t - 0.5)));
            painter.drawPoint(cell.left() + x, cell.top() + chartHeight - 1 - peak);
        }
        if (!layout.showTable)
            continue;
        painter.setPen(Qt::gray);
        for (int y = cell.top() + chartHeight + 2; y < cell.bottom(); y += 3)
            painter.drawLine(cell.left() + 1, y, cell.right() - 1, y);
    }
    return picture;
}

std::string fileTitleOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

} // namespace

frmSelectTemplate::frmSelectTemplate(std::string standardFolder, QWidget* parent)
    : QDialog(parent), m_rules(std::move(standardFolder)), m_name(new QLineEdit(this)),
      m_kind(new QLabel(this)) {
    setObjectName("frmSelectTemplate");
    setWindowTitle("Select Template Dialog");

    auto* buttons = new QGridLayout;
    for (int i = 0; i < analysis::TemplateSelection::ButtonCount; ++i) {
        const std::string file =
            analysis::TemplateSelection::StandardTemplates[static_cast<size_t>(i)];
        auto* button = new QPushButton(this);
        button->setObjectName(QString("cmdBtn1_%1").arg(i));
        button->setIcon(
            QIcon(layoutPicture(analysis::readReportLayout(m_rules.StandardFolder() + file))));
        button->setIconSize(QSize(64, 64));
        button->setFixedSize(76, 76);
        button->setToolTip(QString::fromStdString(file));
        button->setAutoFillBackground(true);
        connect(button, &QPushButton::clicked, this, [this, i] { clickStandard(i); });
        buttons->addWidget(button, i / 4, i % 4);
        m_buttons[static_cast<size_t>(i)] = button;
    }

    auto* instructions = new QGroupBox("Instructions", this);
    auto* first = new QLabel("Click on a button to the left to select a Standard Report Template.",
                             instructions);
    auto* second = new QLabel("If you have designed a Custom Report Template it can be selected "
                              "using the Browse Button below.",
                              instructions);
    first->setWordWrap(true);
    second->setWordWrap(true);
    auto* instructionLayout = new QVBoxLayout(instructions);
    instructionLayout->addWidget(first);
    instructionLayout->addWidget(second);
    instructions->setFixedWidth(220);

    m_name->setObjectName("txtNameTemplate");
    m_name->setText("Name of current template");
    m_name->setReadOnly(true);
    QPalette cyan = m_name->palette();
    cyan.setColor(QPalette::Base, LightCyan);
    m_name->setPalette(cyan);
    m_kind->setObjectName("lblStandardVsCustom");

    auto* browseButton = new QPushButton("Browse", this);
    auto* saveButton = new QPushButton("Save and Close", this);
    auto* cancelButton = new QPushButton("Cancel", this);
    connect(browseButton, &QPushButton::clicked, this, &frmSelectTemplate::browse);
    connect(saveButton, &QPushButton::clicked, this, &frmSelectTemplate::saveAndClose);
    connect(cancelButton, &QPushButton::clicked, this, &frmSelectTemplate::cancel);

    auto* top = new QHBoxLayout;
    top->addLayout(buttons);
    top->addWidget(instructions);
    auto* current = new QHBoxLayout;
    current->addWidget(new QLabel("Current Template", this));
    current->addWidget(m_name, 1);
    current->addWidget(m_kind);
    auto* actions = new QHBoxLayout;
    actions->addWidget(browseButton);
    actions->addStretch();
    actions->addWidget(saveButton);
    actions->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(current);
    layout->addLayout(actions);
}

void frmSelectTemplate::LoadTempName(const std::string& name, const std::string& folder) {
    m_rules.LoadTempName(name, folder);
    showChoice();
}

void frmSelectTemplate::clickStandard(int index) {
    m_rules.ClickStandard(index);
    showChoice();
}

void frmSelectTemplate::browse() {
    ui::FileQuestion question;
    question.kind = ui::FileDialogKind::Open;
    question.flags = BrowseFlags;
    question.fileName = "*.fr3";
    question.filter = "Report templates (*.fr3)|*.fr3";
    question.initialFolder = m_rules.WorkingFolder();
    const auto choice = ui::service()->chooseFile(question);
    if (!choice)
        return; // a cancelled dialog leaves the choice as it was
    m_rules.Browsed(choice->path, fileTitleOf(choice->path));
    showChoice();
}

void frmSelectTemplate::saveAndClose() {
    m_rules.SaveAndClose();
    accept();
}

void frmSelectTemplate::cancel() {
    m_rules.Cancel();
    reject();
}

void frmSelectTemplate::showChoice() {
    const auto green = m_rules.GreenButton();
    for (int i = 0; i < analysis::TemplateSelection::ButtonCount; ++i) {
        QPushButton* button = m_buttons[static_cast<size_t>(i)];
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button,
                         green == i ? Chosen : QPalette().color(QPalette::Button));
        button->setPalette(palette);
    }
    m_name->setText(QString::fromStdString(m_rules.WorkingName()));
    m_kind->setText(QString::fromStdString(m_rules.Kind()));
}

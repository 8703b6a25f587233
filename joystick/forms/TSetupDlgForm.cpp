#include "joystick/forms/TSetupDlgForm.h"

#include "MotorControlIP/CFormat.h"
#include "common/Exception.h"
#include "platform/ui/MessageBox.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace joystick {

namespace {

// A number as the user types it: "." always (the settings use it), "," accepted as well.
bool number(const QString& text, double& value) {
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    value = t.toDouble(&ok);
    return ok;
}

std::string shortest(double v) {
    return vmc::cformat("%.15g", v);
}

} // namespace

// The log curve of a copy (PaintBox1, PaintBoxRotation).
class TCurveBox : public QWidget {
public:
    TCurveBox(TVelModeMapperBase& copy, QWidget* parent) : QWidget(parent), m_copy(copy) {
        setMinimumSize(150, 110);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 160), 1.5));
        const int w = width() - 1;
        const int h = height() - 1;
        int32_t max = 0, min = 0, centre = 0;
        m_copy.GetPositionRange(max, min, centre);
        m_copy.set_MapMode(2);
        const double vmax = m_copy.Velocity(max);
        QPainterPath path(QPointF(0, h));
        for (int x = 0; x <= w; x += 2) {
            const int32_t p = int32_t(int64_t(max - centre) * x / w + centre);
            const double v = m_copy.Velocity(p);
            path.lineTo(x, std::trunc((1 - v / vmax) * h));
        }
        painter.drawPath(path);
    }

private:
    TVelModeMapperBase& m_copy;
};

TSetupDlgForm::TSetupDlgForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TSetupDlgForm");
    setWindowTitle("Joystick Map Setup");
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    const auto velocityPage = [&](const char* caption, const char* name, const char* slow,
                                  const char* fast, const char* log, TVelModeMapperBase& copy,
                                  QSlider*& bar, TCurveBox*& box, QRgb colour) {
        auto* page = new QWidget;
        page->setObjectName(name);
        page->setAutoFillBackground(true);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, QColor(qBlue(colour), qGreen(colour), qRed(colour)));
        page->setPalette(p);
        auto* grid = new QGridLayout(page);
        grid->addWidget(new QLabel("Mode", page), 0, 0);
        grid->addWidget(new QLabel("Maximum motor velocities", page), 0, 1);
        const char* rows[] = {"Slow", "Fast", "Log"};
        const char* names[] = {slow, fast, log};
        for (int r = 0; r < 3; ++r) {
            grid->addWidget(new QLabel(rows[r], page), r + 1, 0);
            QLineEdit* e = edit(names[r], page);
            e->setToolTip("revolutions per second");
            grid->addWidget(e, r + 1, 1);
        }
        grid->addWidget(new QLabel("Curvature in Log Mode", page), 4, 0, 1, 2);
        bar = new QSlider(Qt::Horizontal, page);
        bar->setRange(0, 50);
        bar->setPageStep(5);
        bar->setTickInterval(5);
        bar->setTickPosition(QSlider::TicksAbove);
        QSlider* slider = bar;
        connect(bar, &QSlider::valueChanged, this, [this, slider] { barLamdaChange(slider); });
        grid->addWidget(bar, 5, 0, 1, 2);
        box = new TCurveBox(copy, page);
        grid->addWidget(box, 0, 2, 6, 1);
        tabs->addTab(page, caption);
    };
    velocityPage("XYZ Axes", "tshXYZ", "EditSlowParam", "EditFastParam", "EditLogParam",
                 m_translation, m_bar, m_box, 0xDFD5D5);
    velocityPage("Rotation Axis", "tshRot", "EditSlowRotation", "EditFastRotation",
                 "EditLogRotation", m_rotation, m_barRotation, m_boxRotation, 0xBBD2CA);
    auto* acc = new QWidget;
    acc->setObjectName("tshAcc");
    auto* form = new QGridLayout(acc);
    form->addWidget(new QLabel("Axis", acc), 0, 0);
    form->addWidget(new QLabel("Acceleration (revolutions/s^2)", acc), 0, 1);
    const char* axes[] = {"X", "Y", "Z", "Rotation"};
    const char* names[] = {"EditXAcc", "EditYAcc", "EditZAcc", "EditRAcc"};
    for (int i = 0; i < 4; ++i) {
        form->addWidget(new QLabel(axes[i], acc), i + 1, 0);
        m_accelerations[std::size_t(i)] = edit(names[i], acc);
        form->addWidget(m_accelerations[std::size_t(i)], i + 1, 1);
    }
    form->setRowStretch(5, 1);
    tabs->addTab(acc, "Motor Acceleration");
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(430, 330);
}

QLineEdit* TSetupDlgForm::edit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    const bool acceleration = std::string(name).find("Acc") != std::string::npos;
    if (acceleration) {
        connect(e, &QLineEdit::editingFinished, this, [e] { // EditXAccExit
            double value = 0;
            if (!number(e->text(), value))
                MessageBox("'" + e->text().toStdString() + "' is not a valid number", "",
                           MB_OK | MB_ICONERROR);
            else if (value <= 0)
                MessageBox("Value must be greater than 0", "", MB_OK | MB_ICONERROR);
        });
    } else {
        e->installEventFilter(this); // EditBoxKeyPress
        connect(e, &QLineEdit::editingFinished, this, [this, e] { ApplyEditBox(e); });
    }
    return e;
}

bool TSetupDlgForm::eventFilter(QObject* watched, QEvent* event) {
    // Enter applies a velocity edit at once and is swallowed: it does not close the dialog.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* e = qobject_cast<QLineEdit*>(watched);
        if (e && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            ApplyEditBox(e);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QLineEdit* TSetupDlgForm::Edit(const char* name) const {
    return findChild<QLineEdit*>(name);
}

double TSetupDlgForm::CurvatureOf(int position, int minimum, int maximum) {
    return double(position - minimum) / double(maximum - minimum) * 0.00099 + 0.00001;
}

int TSetupDlgForm::PositionOf(double lambda, int minimum, int maximum) {
    return int(std::trunc((lambda - 0.00001) * (1 / 0.00099) * (maximum - minimum) + minimum));
}

void TSetupDlgForm::ShowValues(const TVelModeMapperBase& translation,
                               const TVelModeMapperBase& rotation,
                               const std::array<double, 4>& accelerations) {
    m_translation = translation;
    m_rotation = rotation;
    for (int i = 0; i < 4; ++i)
        m_accelerations[std::size_t(i)]->setText(
            QString::fromStdString(shortest(accelerations[std::size_t(i)])));
    const auto g = [](double v) { return QString::fromStdString(vmc::cformat("%g", v)); };
    Edit("EditLogParam")->setText(g(m_translation.Data().VMaxLog));
    Edit("EditSlowParam")->setText(g(m_translation.Data().VMaxSlow));
    Edit("EditFastParam")->setText(g(m_translation.Data().VMaxFast));
    Edit("EditLogRotation")->setText(g(m_rotation.Data().VMaxLog));
    Edit("EditSlowRotation")->setText(g(m_rotation.Data().VMaxSlow));
    Edit("EditFastRotation")->setText(g(m_rotation.Data().VMaxFast));
    m_bar->setValue(PositionOf(m_translation.Data().Lamda));
    m_barRotation->setValue(PositionOf(m_rotation.Data().Lamda));
    m_box->update();
    m_boxRotation->update();
}

void TSetupDlgForm::TakeValues(TVelModeMapper& translation, TVelModeMapper& rotation,
                               std::array<double, 4>& accelerations) {
    translation.CopySettings(m_translation);
    rotation.CopySettings(m_rotation);
    // X, Y, Z, rotation in order; the first one that is not a number, or not above 0 (an
    // acceleration the controller cannot run), ends the reading: the ones after it keep theirs.
    for (int i = 0; i < 4; ++i) {
        double value = 0;
        if (!number(m_accelerations[std::size_t(i)]->text(), value)) {
            MessageBox("Invalid Number in Motor Accelerations", "", MB_OK | MB_ICONERROR);
            return;
        }
        if (!(value > 0)) {
            MessageBox("Value must be greater than 0", "", MB_OK | MB_ICONERROR);
            return;
        }
        accelerations[std::size_t(i)] = value;
    }
}

bool TSetupDlgForm::ApplyEditBox(QLineEdit* e) {
    const std::string name = e->objectName().toStdString();
    TVelModeMapperBase& copy =
        name.find("Rotation") != std::string::npos ? m_rotation : m_translation;
    try {
        double value = 0;
        if (!number(e->text(), value))
            throw Exception("'" + e->text().toStdString() +
                            "' is not a valid floating point value");
        if (name.find("Log") != std::string::npos)
            copy.set_VMaxLog(value);
        else if (name.find("Slow") != std::string::npos)
            copy.set_VMaxSlow(value);
        else
            copy.set_VMaxFast(value);
        return true;
    } catch (const std::exception& ex) {
        MessageBox(ex.what(), "", MB_OK | MB_ICONERROR);
        e->selectAll();
        e->setFocus();
        return false;
    }
}

void TSetupDlgForm::barLamdaChange(QSlider* slider) {
    TVelModeMapperBase& copy = slider == m_bar ? m_translation : m_rotation;
    copy.set_Lamda(CurvatureOf(slider->value(), slider->minimum(), slider->maximum()));
    (slider == m_bar ? m_box : m_boxRotation)->update();
}

} // namespace joystick

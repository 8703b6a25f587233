#include "capture/globals/forms/WaitWindowView.h"

#include "platform/forms/Forms.h"
#include "platform/forms/Geometry.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace capture::globalsforms {

WaitWindowView::WaitWindowView(WaitWindow& model, QWidget* owner)
    : m_model(model), m_owner(owner), m_changed(model.Changed.subscribe([this] { follow(); })) {
    follow();
}

WaitWindowView::~WaitWindowView() {
    delete m_window.data();
}

QWidget* WaitWindowView::ownerNow() const {
    if (!m_model.Owner().empty())
        if (QWidget* form = forms::Forms::find(m_model.Owner()))
            return form;
    return m_owner;
}

void WaitWindowView::follow() {
    if (!m_model.Loaded()) {
        delete m_window.data();
        return;
    }
    const Qt::WindowFlags flags = Qt::Tool | Qt::WindowTitleHint;
    if (m_window && m_window->parentWidget() != ownerNow()) {
        // Another owner: the window goes with it (stays above it, hides with it).
        const bool shown = m_window->isVisible();
        m_window->setParent(ownerNow(), flags);
        m_window->setVisible(shown);
    }
    if (!m_window) {
        m_window = new QWidget(ownerNow(), flags);
        m_window->setObjectName(WaitWindow::Name);
        m_window->setWindowTitle(QString::fromUtf8(WaitWindow::Caption));
        m_label = new QLabel(m_window);
        QFont font("Arial");
        font.setPointSizeF(14.25);
        font.setBold(true);
        m_label->setFont(font);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(m_window);
        layout->addWidget(m_label);
    }
    m_label->setText(QString::fromStdString(m_model.Label()));
    const QRect place = forms::pixelsFromTwips({double(m_model.Left()), double(m_model.Top()),
                                                double(m_model.Width()), double(m_model.Height())},
                                               forms::screenDpi(m_window));
    m_window->resize(place.size());
    if (m_model.Left() == WaitWindow::DefaultPlace || m_model.Top() == WaitWindow::DefaultPlace) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_window->move(screen->availableGeometry().center() -
                           QPoint(place.width() / 2, place.height() / 2));
    } else {
        m_window->move(place.topLeft());
    }
    m_window->setVisible(m_model.Visible());
}

} // namespace capture::globalsforms

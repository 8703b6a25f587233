// The pieces the analysis program's small forms are built from: named labels, text boxes and
// buttons whose clicks run through the untrapped-error report.
#pragma once

#include "platform/forms/ErrorReport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace analysisforms {

inline QLabel* namedLabel(QWidget* parent, const char* name, const char* text,
                          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->setAlignment(alignment);
    return label;
}

inline QLineEdit* namedTextBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

inline QPushButton* namedButton(QWidget* parent, const char* name, const char* text,
                                std::function<void()> click) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, parent,
                     [click = std::move(click)] { forms::runHandler(click); });
    return button;
}

inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string text(const QLineEdit& box) {
    return box.text().toStdString();
}

} // namespace analysisforms

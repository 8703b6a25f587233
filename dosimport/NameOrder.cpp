#include "dosimport/NameOrder.h"

#include <QCollator>
#include <QLocale>

namespace dosimport {

bool NameBefore(const QString& left, const QString& right) {
    static const QCollator collator = [] {
        // The C locale's collator compares code points and ignores the numeric mode.
        const QLocale system = QLocale::system();
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    const int order = collator.compare(left, right);
    // Names that differ in letter case only keep one order.
    return order != 0 ? order < 0 : left < right;
}

} // namespace dosimport

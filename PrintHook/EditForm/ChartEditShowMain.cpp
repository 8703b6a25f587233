// Shows the chart preferences editor form on a chart file, for a look at it:
//   chartedit_show <chart file> [<png file> [<page>]]
// With a picture file the form is drawn into it (page 0 "Chart", 1 "Perspective") and the program
// ends; without one the form runs modally and the result is printed.
#include "PrintHook/EditForm/TChartEditForm.h"
#include "platform/forms/Application.h"

#include <QApplication>
#include <QPixmap>
#include <QTabWidget>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    forms::Application app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: chartedit_show <chart file> [<png file> [<page>]]\n");
        return 2;
    }
    try {
        PH_PropSettings::TChartEditForm form(nullptr, argv[1]);
        if (argc < 3) {
            const int result = form.exec();
            std::printf("%s\n", result == QDialog::Accepted ? "Done" : "Cancel");
            return 0;
        }
        if (argc > 3) {
            if (auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1")))
                pages->setCurrentIndex(QString::fromLocal8Bit(argv[3]).toInt());
        }
        form.show();
        QApplication::processEvents();
        if (!form.grab().save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

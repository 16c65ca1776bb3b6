// Kolmar: the table-definition editor, a stand-alone window for the column layout files of the
// table panels. It reads no command line and never connects to a database.
#include "tools/kolmar/tedytortabel.h"
#include "shell/application.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kolmar"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kolmar"));
    valdrin::shell::installPolishTranslations(app);
    valdrin::shell::installMessageBoxPresenter();
    valdrin::browse::TEdytorTabel window;
    window.adjustSize();
    window.setFixedSize(window.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}

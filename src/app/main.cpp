#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrin"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Program Valdrin dla zgromadzeń męskich"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}

#pragma once
#include <QApplication>
#include <exception>
#include <functional>

namespace valdrin::shell {

// The program's application object: exceptions that escape an event handler end up in one place.
class ValdrinApplication : public QApplication {
    Q_OBJECT
public:
    ValdrinApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// The application-wide exception handler: logs "WYJĄTEK WYKONANIA: " (or the given prefix) with the
// text, shows it in an error box and closes the database connection when it was lost.
void handleException(const std::exception& e, const QString& prefix = QStringLiteral("WYJĄTEK WYKONANIA: "));
void handleUnknownException(const QString& prefix = QStringLiteral("WYJĄTEK WYKONANIA: "));
// Called when the text tells that the connection to the database was lost.
void setConnectionLostHandler(std::function<void()> handler);

// Loads Qt's own Polish texts (standard buttons "Tak", "Nie", "Anuluj", file and colour dialogs)
// for the programs' standard dialogs. False when the translation is not installed.
bool installPolishTranslations(QApplication& app);

// The message-box facade on real dialogs (QMessageBox with the Polish standard buttons).
void installMessageBoxPresenter();

} // namespace valdrin::shell

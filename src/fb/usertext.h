#pragma once
#include <QList>
#include <QString>

namespace valdrin::fb {

// What the user reads for the failures a user meets in normal work: what happened and what to do.
// The server's own message stays in Error::message() and goes to the log.
inline const QString LockConflictText =
    QStringLiteral("Ten zapis jest w tej chwili zmieniany na innym stanowisku, dlatego zmian nie można było zapisać.\r"
                   "Poczekaj, aż tamten użytkownik zapisze lub anuluje swoje zmiany, i spróbuj ponownie.");
inline const QString ForeignKeyText =
    QStringLiteral("Tej operacji nie można wykonać, ponieważ z zapisem są powiązane inne dane w bazie.\r"
                   "Usuń lub zmień najpierw powiązane dane i spróbuj ponownie.");
inline const QString DuplicateText =
    QStringLiteral("W bazie danych jest już zapis o takiej samej wartości, a ta wartość musi być niepowtarzalna.\r"
                   "Zmień wprowadzoną wartość i spróbuj ponownie.");
inline const QString TruncationText = QStringLiteral(
    "Wprowadzony tekst jest dłuższy, niż pozwala na to pole w bazie danych.\rSkróć tekst i spróbuj ponownie.");

// The Polish text for a failure's GDS codes; empty when the server's message is shown as it is.
QString userErrorText(const QList<qint64>& gdsCodes);

} // namespace valdrin::fb

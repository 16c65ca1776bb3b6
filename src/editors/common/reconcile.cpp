/*
 * Builds and shows the box that asks what to do with a change the database did not accept.
 * reconcileText lists the table, the kind of change, the error and the affected values.
 * askReconcile shows that text and turns the pressed button into the ReconcileAction the data
 * module acts on.
 */
#include "editors/common/reconcile.h"

#include "platform/messages.h"

namespace valdrin::editors {

using data::Change;
using data::ReconcileAction;

namespace {

QString kindText(Change::Kind k)
{
    switch (k) {
    case Change::Insert: return QStringLiteral("Dodanie karty");
    case Change::Modify: return QStringLiteral("Zmiana karty");
    case Change::Delete: return QStringLiteral("Usunięcie karty");
    }
    return {};
}

// An invalid value shows as "(brak)". Dates are shown day-first. Other text is trimmed, and text
// over 60 characters is cut to 57 characters plus "...", so long memos fit in the box.
QString shown(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("(brak)");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    QString s = v.toString().trimmed();
    if (s.size() > 60)
        s = s.left(57) + QStringLiteral("...");
    return s;
}

} // namespace

QString reconcileText(const data::DataSet& dataSet, const Change& change, const QString& error)
{
    QStringList lines;
    // Only data fields are listed. Indexes past the end of the old or new value lists read as
    // invalid values.
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const data::Field* f = dataSet.field(i);
        if (!f->isDataField())
            continue;
        const QVariant oldV = i < change.oldValues.size() ? change.oldValues.at(i) : QVariant();
        const QVariant newV = i < change.newValues.size() ? change.newValues.at(i) : QVariant();
        switch (change.kind) {
        case Change::Modify:
            // A modification lists each changed field as "label: old → new".
            if (change.isChanged(i))
                lines << QStringLiteral("%1: %2 → %3").arg(f->displayLabel(), shown(oldV), shown(newV));
            break;
        case Change::Insert:
            // An insert lists the new values that are not blank.
            if (newV.isValid() && !newV.toString().trimmed().isEmpty())
                lines << QStringLiteral("%1: %2").arg(f->displayLabel(), shown(newV));
            break;
        case Change::Delete:
            // A delete names only field 0, and only when field 0 is a data field.
            if (i == 0)
                lines << QStringLiteral("%1: %2").arg(f->displayLabel(), shown(oldV));
            break;
        }
        // The list stops at 15 lines so that the box stays readable.
        if (lines.size() >= 15)
            break;
    }
    return QStringLiteral("Zmiana nie została zapisana w bazie danych.\r%1 (%2): %3\r\r%4\r\r"
                          "Naciśnij \"Ignoruj\", aby pozostawić zmiany na karcie i je poprawić.\r"
                          "Naciśnij \"Anuluj\", aby wycofać tę zmianę i przywrócić poprzednie wartości.\r"
                          "Naciśnij \"Przerwij\", aby przerwać zapisywanie.")
        .arg(kindText(change.kind), dataSet.name(), error, lines.join(QLatin1Char('\r')));
}

ReconcileAction askReconcile(data::DataSet& dataSet, Change& change, const QString& error)
{
    // Ignore is the default button. Any answer other than Cancel or Abort gives Skip, which leaves
    // the change on the card.
    switch (Msg::ask(reconcileText(dataSet, change, error), Msg::Ignore | Msg::Cancel | Msg::Abort, Msg::Kind::Error,
                     Msg::Ignore)) {
    case Msg::Cancel: return ReconcileAction::Cancel;
    case Msg::Abort: return ReconcileAction::Abort;
    default: return ReconcileAction::Skip;
    }
}

} // namespace valdrin::editors

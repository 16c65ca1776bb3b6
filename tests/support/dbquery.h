#pragma once
#include <QList>
#include <QString>
#include <QVariant>

namespace valdrin::fb {
class Attachment;
}

// Statements a test runs on an attachment of its own, each in a transaction of its own that is
// committed before the call returns.
namespace valdrin::test {

QList<QVariantList> rows(fb::Attachment& att, const QString& sql, const QVariantList& params = {});
// The first column of the first row; invalid when there is no row.
QVariant value(fb::Attachment& att, const QString& sql, const QVariantList& params = {});
void exec(fb::Attachment& att, const QString& sql, const QVariantList& params = {});

} // namespace valdrin::test

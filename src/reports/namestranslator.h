#pragma once
#include <QString>
#include <QStringList>

namespace valdrin::fb {
class Attachment;
}

namespace valdrin::reports {

// The RTF engine's name translation list made from the database's field catalogue (the one the
// template field picker shows): "<table report name>.<field report name>=<table>.<field>" for
// every described field, and "<table report name>.<field report name>.[]=<table>" for a field that
// refers to another table. Every label the field picker drags thus resolves.
QStringList generateNamesTranslation(fb::Attachment& attachment);

// Lines of a translation file (UTF-8 or Windows-1250; empty lines and lines without "=" left
// out); empty when the file is missing.
QStringList readNamesTranslationFile(const QString& path);

} // namespace valdrin::reports

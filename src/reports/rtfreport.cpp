/*
 * Fills an RTF template with data and writes the result to a file. Execute loads the template,
 * tokenizes it, cuts control runs after paragraph marks and precomputes where paragraphs end and
 * which text is hidden; mainPass then walks the tokens, copying formatting and scanning text runs
 * for bracketed labels. Section words open, repeat and close scan frames kept on m_frames;
 * sectionLabel steers the walk by setting m_jump and returning a code that mainPass turns into
 * m_status. Other labels become symbol values, dataset fields or host-supplied text, escaped for
 * RTF, from datasets registered from the owner's children, explicitly, or through the
 * GetDatasetByName callback; errors are thrown as ERtfReport.
 */
#include "reports/rtfreport.h"

#include "platform/clock.h"
#include "platform/codec1250.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "dataset/dataset.h"
#include "reports/rtfdatasetsource.h"
#include "reports/rtfdateformat.h"
#include "reports/rtfpictures.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrl>

namespace valdrin::reports {

// Indexed by a section's break code 0..4; mainPass prepends one each time a section repeats, and
// index 0 adds nothing.
const char* const TRtfReport::BreakTexts[5] = {"", "\\line ", "\\par ", "\\column ", "\\page \\par"};

namespace {

// How many backward jumps in a row may pass without fetching a record before the template is
// taken to loop forever.
constexpr int MaxJumpsWithoutMove = 100;
// write keeps output in m_outBuffer until it holds at least this many bytes, then flushes it to
// the file.
constexpr qsizetype FlushSize = 64 * 1024;

// Trimmed and case-insensitive, so " next " matches "Next"; used for every comparison against the
// section and symbol words.
bool sameWord(const QString& a, const QString& b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
// -1 marks a non-hex character; callers check for it before combining two digits.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Text of a text run as labels see it: raw line breaks carry no meaning in RTF.
QByteArray withoutLineBreaks(QByteArrayView text)
{
    // Most runs hold no raw line break, and these are returned as they are.
    if (!text.contains('\r') && !text.contains('\n'))
        return text.toByteArray();
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != '\r' && c != '\n')
            out.append(c);
    return out;
}

// Word processors write the end of a paragraph and the properties of what follows as one run of
// control words ("\\par \\trowd\\trgaph70\\cellx3000\\pard\\intbl"). A section repeats from the token after
// the paragraph holding its label; cutting such runs after the paragraph mark makes that token the
// row definition and the paragraph properties, which every repetition then keeps.
QList<RtfToken> splitAfterParagraphMarks(const QByteArray& buffer, QList<RtfToken> tokens)
{
    // Each control token is cut repeatedly: the head ends at a \par, \column or \page word
    // (trailing whitespace counted in `trailing`, not in the text) and the rest is searched again.
    // Example: "\par \trowd\cellx3000" becomes "\par" with trailing 1, then "\trowd\cellx3000".
    QList<RtfToken> out;
    out.reserve(tokens.size());
    for (const RtfToken& tok : std::as_const(tokens)) {
        if (tok.kind != RtfToken::Control) {
            out.append(tok);
            continue;
        }
        RtfToken rest = tok;
        for (;;) {
            const QByteArrayView text(buffer.constData() + rest.start, rest.textLength());
            qsizetype cut = -1;
            for (qsizetype i = 0; i + 1 < text.size() && cut < 0; ++i) {
                // Only control words count; a backslash before a non-letter, such as \{ or \', is
                // passed over.
                if (text[i] != '\\' || !isLetter(text[i + 1]))
                    continue;
                qsizetype j = i + 1;
                // All letters are read, so "\pard" is the word "pard" and does not count as a
                // paragraph mark.
                while (j < text.size() && isLetter(text[j]))
                    ++j;
                const QByteArrayView word = text.sliced(i + 1, j - i - 1);
                // A numeric parameter, possibly negative, belongs to the word and is skipped with
                // it.
                if (j < text.size() && (text[j] == '-' || isDigit(text[j]))) {
                    ++j;
                    while (j < text.size() && isDigit(text[j]))
                        ++j;
                }
                if (word == "par" || word == "column" || word == "page") {
                    while (j < text.size() && (text[j] == ' ' || text[j] == '\r' || text[j] == '\n'))
                        ++j;
                    // A cut needs bytes after the mark, otherwise the token already ends there,
                    // and the mark with its whitespace must span under 200 bytes.
                    if (j < text.size() && j - i < 200)
                        cut = j;
                }
                // The scan resumes after the word and its parameter.
                i = j - 1;
            }
            if (cut < 0)
                break;
            RtfToken head = rest;
            // head.end is inclusive; it is moved back over whitespace so that the removed bytes
            // are emitted through `trailing`, not lost.
            head.end = rest.start + int(cut) - 1;
            while (head.end >= head.start &&
                   (buffer[head.end] == ' ' || buffer[head.end] == '\r' || buffer[head.end] == '\n'))
                --head.end;
            head.trailing = rest.start + int(cut) - 1 - head.end;
            out.append(head);
            // The rest starts right after the whitespace; if no further mark is found it is
            // appended as it stands.
            rest.start += int(cut);
        }
        out.append(rest);
    }
    return out;
}

} // namespace

struct TRtfReport::ScanResult {
    // Output for the run: text before the label plus the label's escaped value, or empty when a
    // section label was met.
    QByteArray out;
    // 0 when no section label ended the scan, else the code returned by sectionLabel.
    int code = 0;
    // Last token the scan consumed; more than the first when a label spanned several runs.
    int last = 0;
    // True when text follows the label: mainPass rescans it from carryFrom instead of moving to
    // the next token.
    bool hasCarry = false;
    // The rest of the text after a label: the text itself and where the rest begins. The text is
    // handed on, never copied, so that a run holding many labels is read in linear time.
    QByteArray carry;
    qsizetype carryFrom = 0;
};

TRtfReport::TRtfReport(QObject* owner)
    : QObject(owner)
    , Shell(&TRtfReport::desktopShell)
{
    // The prefix names this object's temporary output files, e.g. "w" + "12143055" + "07"; the
    // destructor deletes by it.
    m_instancePrefix = QStringLiteral("w") + Clock::now().toString(QStringLiteral("ddhhmmss")) +
                       QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(100), 2, 10, QLatin1Char('0'));
}

TRtfReport::~TRtfReport()
{
    // Nothing to delete when no temporary directory was ever resolved or set.
    if (m_tempDir.isEmpty())
        return;
    const QDir dir(m_tempDir);
    const QStringList files = dir.entryList({m_instancePrefix + QStringLiteral("*.rtf")}, QDir::Files | QDir::Hidden);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        // Write permission is added first so that files marked read-only can still be removed.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
}

void TRtfReport::setOutFileName(const QString& name)
{
    m_outFileName = name;
    // A new explicit name makes any earlier generated name stale.
    m_generatedName.clear();
}

QString TRtfReport::TemporaryDir() const
{
    // Resolved lazily and cached; a failure throws instead of returning an empty directory.
    if (m_tempDir.isEmpty()) {
        QString error;
        const QString dir = Paths::tempDir(&error);
        if (dir.isEmpty())
            throw ERtfReport(
                QStringLiteral("Nie można uzystkać dostępu do katalogu plików tymczasowych.\n%1").arg(error));
        m_tempDir = dir;
    }
    return m_tempDir;
}

void TRtfReport::setTemporaryDir(const QString& dir)
{
    // A trailing slash is ensured so that prefix and file name can be appended directly; an empty
    // value makes the next TemporaryDir call resolve the directory again.
    m_tempDir = dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/';
}

void TRtfReport::fail(const QString& message)
{
    throw ERtfReport(message);
}

// ---------------------------------------------------------------------------------------------
// Datasets

void TRtfReport::RegisterOwnerDatasets(QObject* owner)
{
    // Cached labels hold dataset pointers, so the cache must not outlive the registry it came
    // from.
    m_labelCache.clear();
    m_registry.clear();
    if (!owner)
        return;
    for (QObject* child : owner->children()) {
        // Children implementing RtfDataSource are used as they are; DataSet children get an
        // adapter kept in m_adapters so the registry's raw pointer stays valid.
        if (auto* ds = dynamic_cast<RtfDataSource*>(child)) {
            m_registry.push_back({child->objectName(), ds});
        } else if (auto* dataSet = qobject_cast<data::DataSet*>(child)) {
            m_adapters.push_back(std::make_unique<RtfDataSetSource>(dataSet));
            m_registry.push_back({child->objectName(), m_adapters.back().get()});
        }
    }
}

int TRtfReport::RegisterDataset(RtfDataSource* dataSet, const QString& name)
{
    // The first registration pulls in the owner's datasets, so an explicit one of the same name
    // replaces that entry instead of being shadowed.
    if (m_registry.empty() && parent())
        RegisterOwnerDatasets(parent());
    m_labelCache.clear();
    // An empty name falls back to the source's own name; an existing entry of that name is
    // replaced in place and keeps its index.
    const QString key = name.isEmpty() && dataSet ? dataSet->dataSourceName() : name;
    for (size_t i = 0; i < m_registry.size(); ++i) {
        if (m_registry[i].Name == key) {
            m_registry[i].DataSet = dataSet;
            return int(i);
        }
    }
    m_registry.push_back({key, dataSet});
    return int(m_registry.size()) - 1;
}

int TRtfReport::RegisterDataset(data::DataSet* dataSet, const QString& name)
{
    m_adapters.push_back(std::make_unique<RtfDataSetSource>(dataSet));
    return RegisterDataset(m_adapters.back().get(), name);
}

RtfDataSource* TRtfReport::DatasetByName(const QString& name) const
{
    // Searches from the front and throws when the table is unknown, unlike lookupDataset, which
    // searches from the back and may return null.
    for (const auto& item : m_registry)
        if (item.Name == name)
            return item.DataSet;
    throw ERtfReport(QStringLiteral("Tabela \"%1\" nie istnieje lub nie została zadeklarowana.").arg(name));
}

const TRtfDataSetInfoItem& TRtfReport::DatasetInfo(int index) const
{
    if (index < 0 || index >= int(m_registry.size()))
        throw ERtfReport(
            QStringLiteral("Indeks %1 poza zakresem [%2..%3].").arg(index).arg(0).arg(int(m_registry.size()) - 1));
    return m_registry[size_t(index)];
}

RtfDataSource* TRtfReport::lookupDataset(const QString& table, bool& cancelled)
{
    cancelled = false;
    // The latest registration of a name wins.
    for (auto it = m_registry.rbegin(); it != m_registry.rend(); ++it)
        if (it->Name == table)
            return it->DataSet;
    if (!GetDatasetByName)
        return nullptr;
    RtfDataSource* ds = nullptr;
    bool canContinue = true;
    // The host may supply a dataset for an unknown table; one it supplies is registered so later
    // lookups find it without another call.
    GetDatasetByName(this, table, ds, canContinue);
    if (ds)
        RegisterDataset(ds, table);
    // A refusal from the host aborts the whole run, not only this lookup.
    if (!canContinue) {
        m_aborted = true;
        cancelled = true;
    }
    return ds;
}

// ---------------------------------------------------------------------------------------------
// Names and values

QString TRtfReport::TranslateName(const QString& name) const
{
    // Translator lines read "label=target"; the first line starting with the name and "=" gives
    // the target, at most 1000 characters. Example: "Name=Clients.Name" turns "Name" into
    // "Clients.Name".
    if (!m_enableTranslator)
        return name;
    const QString prefix = name + u'=';
    for (const QString& line : m_translator)
        if (line.startsWith(prefix))
            return line.mid(prefix.size(), 1000);
    return name;
}

QString TRtfReport::TranslateTableName(const QString& name) const
{
    if (!m_enableTranslator)
        return name;
    // Finds the first line containing "=" + name + "." and returns that line up to its first dot.
    // Example: the line "Orders.Id=Zam.Id" maps "Zam" to "Orders".
    const QString needle = u'=' + name + u'.';
    for (const QString& line : m_translator)
        if (line.contains(needle))
            return line.left(line.indexOf(u'.'));
    return name;
}

QString TRtfReport::paramValue(const QStringList& params, const QString& key)
{
    for (const QString& p : params) {
        const qsizetype eq = p.indexOf(u'=');
        // Keys compare case-insensitively and are not trimmed here; the first "key=value" wins,
        // and an absent key gives a null string.
        if (eq >= 0 && QStringView(p).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return p.mid(eq + 1);
    }
    return QString();
}

QString TRtfReport::unescapeLabel(QByteArrayView s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = s[i];
        if (c != '\\') {
            out += QChar(win1250Char(static_cast<unsigned char>(c)));
            ++i;
            continue;
        }
        // A backslash as the last byte becomes a space.
        if (i + 1 == n) {
            out += u' ';
            break;
        }
        const char e = s[i + 1];
        switch (e) {
        case '\'':
            if (i + 3 < n) {
                const int hi = hexValue(s[i + 2]);
                const int lo = hexValue(s[i + 3]);
                if (hi >= 0 && lo >= 0) {
                    out += QChar(win1250Char(static_cast<unsigned char>(hi * 16 + lo)));
                    i += 4;
                } else {
                    out += u'\\';
                    ++i;
                }
            } else {
                // Too short for \'hh: only the backslash is dropped and the following bytes are
                // read as text.
                ++i; // too short for \'hh: the backslash goes
            }
            continue;
        case '\\':
        case '{':
        case '}':
            out += QLatin1Char(e);
            i += 2;
            continue;
        case '~':
            out += u' ';
            i += 2;
            continue;
        case '_':
            out += u'-';
            i += 2;
            continue;
        case 'u': {
            qsizetype j = i + 2;
            const bool negative = j < n && s[j] == '-';
            if (negative)
                ++j;
            const qsizetype digitsFrom = j;
            qint64 value = 0;
            // At most six digits are read; with none, the backslash is kept as text.
            while (j < n && isDigit(s[j]) && j - digitsFrom < 6)
                value = value * 10 + (s[j++] - '0');
            if (j == digitsFrom) {
                out += u'\\';
                ++i;
                continue;
            }
            if (negative)
                value = 65536 - value;
            out += value > 0 && value < 65536 ? QChar(char16_t(value)) : QChar(u' ');
            // A space ends the control word; the substitute for readers without Unicode follows.
            if (j < n && s[j] == ' ')
                ++j;
            // The substitute may be a \'hh escape or a single "?" or "*"; any other character
            // stays as text.
            if (j + 3 < n && s[j] == '\\' && s[j + 1] == '\'' && hexValue(s[j + 2]) >= 0 && hexValue(s[j + 3]) >= 0)
                j += 4;
            else if (j < n && (s[j] == '?' || s[j] == '*'))
                ++j;
            i = j;
            continue;
        }
        default:
            out += u'\\';
            ++i;
            continue;
        }
    }
    return out;
}

QByteArray TRtfReport::escapeValue(const QString& value, bool useUnicode)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(value.size() + 8);
    bool nonAscii = false;
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        switch (c) {
        // Tabs and line breaks become control words, and braces and backslashes are escaped so the
        // value cannot change the document's group structure.
        case u'\t': out += "\\tab "; continue;
        // CR LF counts as one break, so "a\r\nb" gives one \par, not two.
        case u'\r':
            if (i + 1 < n && value.at(i + 1) == u'\n')
                ++i;
            out += "\\par ";
            continue;
        case u'\n': out += "\\par "; continue;
        case u'\\': out += "\\\\"; continue;
        case u'{': out += "\\{"; continue;
        case u'}': out += "\\}"; continue;
        default: break;
        }
        // Other control characters are dropped.
        if (c < 32)
            continue;
        if (c < 128) {
            out += char(c);
            continue;
        }
        // RTF numbers are signed 16-bit.
        const int code = c > 32767 ? int(c) - 65536 : int(c);
        if (useUnicode) {
            out += "\\uc1\\u" + QByteArray::number(code) + '*';
            continue;
        }
        // The character itself whatever code page the template declares, then one byte for
        // readers that know no Unicode: its Windows-1250 byte, else "?".
        nonAscii = true;
        out += "\\u" + QByteArray::number(code);
        // A character with no Windows-1250 byte gets "?" as its substitute.
        const int b = win1250Byte(c);
        if (b >= 0) {
            out += "\\'";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += '?';
        }
    }
    // The fallback is one byte long; a group keeps that from touching the template's own setting.
    if (nonAscii)
        return "{\\uc1 " + out + '}';
    return out;
}

bool TRtfReport::IsSymbolLabel(const QString& name) const
{
    const auto& s = m_symbols;
    for (const QString* symbol :
         {&s.Page, &s.CurrentRecord, &s.CurrentRecordInGroup, &s.AutoIncrement, &s.Date, &s.LongDate})
        if (sameWord(name, *symbol))
            return true;
    return false;
}

// Returns an empty string for names that match no symbol and for record symbols outside any
// section.
QString TRtfReport::GetSymbolText(const QString& name, const QStringList& params)
{
    const auto& s = m_symbols;
    const TRtfScanInfoItem* frame = CurrentScan();
    if (sameWord(name, s.Page))
        return QString::number(m_page);
    if (sameWord(name, s.CurrentRecord))
        return frame ? QString::number(frame->RecordCounter) : QString();
    if (sameWord(name, s.CurrentRecordInGroup)) {
        if (!frame)
            return QString();
        const int n = frame->GroupSize;
        // Position within the group: with GroupSize 3, record 5 gives (5 - 1) % 3 + 1 = 2; without
        // groups it equals the record counter.
        return QString::number(n > 0 ? (frame->RecordCounter - 1) % n + 1 : frame->RecordCounter);
    }
    if (sameWord(name, s.AutoIncrement))
        return QString::number(m_autoIncrement++);
    if (sameWord(name, s.Date) || sameWord(name, s.LongDate)) {
        QString format = paramValue(params, s.StrFormat).trimmed();
        if (format.isEmpty())
            format = name.trimmed() == s.Date.trimmed() ? QStringLiteral("ddddd") : QStringLiteral("dddddd");
        return genitiveMonthNames(formatTemplateDateTime(format, Clock::now()));
    }
    return QString();
}

bool TRtfReport::IsFieldLabel(const QString& name)
{
    const QString translated = TranslateName(name);
    const qsizetype dot = translated.indexOf(u'.');
    if (dot < 0)
        return false;
    // Resolving the table may ask the host; a host refusal makes the label count as no field.
    bool cancelled = false;
    RtfDataSource* ds = lookupDataset(translated.left(dot), cancelled);
    if (cancelled)
        return false;
    return ds && ds->hasField(translated.mid(dot + 1, 100));
}

TRtfField TRtfReport::FindLabelField(const QString& name)
{
    const QString translated = TranslateName(name);
    const qsizetype dot = translated.indexOf(u'.');
    if (dot < 0)
        return {};
    TRtfField field;
    field.TableName = translated.left(dot);
    field.FieldName = translated.mid(dot + 1, 100);
    // Only the latest registration of the table is checked; when it lacks the field, DataSet is
    // left null.
    for (auto it = m_registry.rbegin(); it != m_registry.rend(); ++it) {
        if (it->Name == field.TableName) {
            if (it->DataSet && it->DataSet->hasField(field.FieldName))
                field.DataSet = it->DataSet;
            break;
        }
    }
    return field;
}

QString TRtfReport::GetFieldText(const QString& name, const QStringList& params)
{
    const QString translated = TranslateName(name);
    const qsizetype dot = translated.indexOf(u'.');
    TRtfField field;
    // A name without a dot is taken as a table with an empty field name, which then fails the
    // field check.
    field.TableName = dot < 0 ? translated : translated.left(dot);
    field.FieldName = dot < 0 ? QString() : translated.mid(dot + 1, 100);
    // Throws for an unknown table before the field is checked.
    field.DataSet = DatasetByName(field.TableName);
    if (!field.DataSet || !field.DataSet->hasField(field.FieldName))
        fail(QStringLiteral("Pole \"%1\" nie istnieje w tabeli \"%2\".").arg(field.FieldName, field.TableName));
    QString value = field.DataSet->fieldText(field.FieldName);
    // The host may replace the value it is given, for formatting or for computed fields.
    if (GetFieldValue)
        GetFieldValue(this, field, translated, params, m_status, value);
    return value;
}

QString TRtfReport::BarcodeCode(const QString& text)
{
    const QByteArray rtf = rtfBarcodePicture(text);
    if (rtf.isEmpty())
        return QString();
    // Only one picture waits at a time; mainPass and fillHeaderLabels swap it for "[[RtfCode]]" in
    // the escaped output of this label.
    m_pendingRtf = rtf;
    return RtfCodePlaceholder;
}

QString TRtfReport::PictureCode(const QString& fileName, double widthMm, int scalePercent, double heightMm)
{
    const RtfJpegPicture picture = rtfJpegPicture(fileName, widthMm, scalePercent, heightMm);
    // A read error is shown to the user and the label yields an empty value; it does not stop the
    // report.
    if (!picture.error.isEmpty())
        Msg::error(picture.error);
    if (picture.rtf.isEmpty())
        return QString();
    m_pendingRtf = picture.rtf;
    return RtfCodePlaceholder;
}

QString TRtfReport::evaluateLabel(const QString& label)
{
    // "(" and ")" let a template write literal brackets.
    if (label == u"(")
        return QStringLiteral("[");
    if (label == u")")
        return QStringLiteral("]");
    // The cache is keyed by the whole label text, parameters included, so "[Date]" and "[Date,
    // Format=yyyy]" are separate entries. Symbol entries are recomputed on each use, field entries
    // re-read the current record.
    if (const auto cached = m_labelCache.constFind(label); cached != m_labelCache.constEnd()) {
        if (!cached->dataSet)
            return GetSymbolText(cached->name, cached->params);
        // In page headers the host can blank fields it has no value for yet.
        if (m_inHeader && HeaderFieldFilled &&
            !HeaderFieldFilled(TRtfField{cached->dataSet, cached->table, cached->field}))
            return QString();
        QString value = cached->dataSet->fieldText(cached->field);
        if (GetFieldValue)
            GetFieldValue(this, TRtfField{cached->dataSet, cached->table, cached->field}, cached->name, cached->params,
                          m_status, value);
        return value;
    }
    const QString& comma = m_symbols.Comma;
    // An empty Comma symbol means labels carry no parameters. With "," as Comma, "Date,
    // Format=yyyy" gives name "Date" and params ["Format=yyyy"].
    const qsizetype at = comma.isEmpty() ? -1 : label.indexOf(comma);
    QString name = at < 0 ? label : label.left(at);
    QStringList params;
    if (at >= 0) {
        const QStringList parts = label.mid(at + comma.size()).split(comma);
        params.reserve(parts.size());
        for (const QString& part : parts)
            params.append(part.trimmed());
    }
    name = TranslateName(name);
    const auto& s = m_symbols;
    bool cacheable = true;
    // Section words must reach sectionLabel every time, and scanText skips sectionLabel for cached
    // labels, so they are never cached.
    for (const QString* w : {&s.ScanBegin, &s.ScanLoopBegin, &s.ScanLoopEnd, &s.ScanNext, &s.ScanEnd})
        cacheable = cacheable && !sameWord(name, *w);
    if (IsSymbolLabel(name)) {
        if (cacheable)
            m_labelCache.insert(label, CachedLabel{name, params, nullptr, {}, {}});
        return GetSymbolText(name, params);
    }
    if (IsFieldLabel(name)) {
        const TRtfField field = FindLabelField(name);
        // A field is cached only once its dataset is known to have it.
        if (cacheable && field.isValid())
            m_labelCache.insert(
                label, CachedLabel{TranslateName(name), params, field.DataSet, field.TableName, field.FieldName});
        if (m_inHeader && HeaderFieldFilled && field.isValid() && !HeaderFieldFilled(field))
            return QString();
        return GetFieldText(name, params);
    }
    // Once the host cancelled a lookup, unknown labels yield nothing and the host is not asked
    // again.
    if (m_aborted)
        return QString();
    QString result;
    // Labels that are neither symbols nor fields are left to the host; without a handler they
    // vanish from the output.
    if (UnknownLabel)
        UnknownLabel(this, name, params, m_status, result);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Sections

int TRtfReport::nextVisibleText(int token) const
{
    const int n = int(m_tokens.size());
    int t = token + 1;
    // Skips control, brace and header tokens and text inside ignorable destinations; returns n
    // when no visible run follows.
    while (t < n && (m_tokens[t].kind != RtfToken::Text || m_hidden[size_t(t)]))
        ++t;
    return t;
}

// Uses m_paragraphEnd of the token after `token`, the token following the first mark beyond it.
// Without such a mark the walk goes to the last token, or to n when `token` is already at or past
// it.
int TRtfReport::paragraphEndAfter(int token) const
{
    const int n = int(m_tokens.size());
    if (token + 1 >= n)
        return n;
    const int end = m_paragraphEnd[size_t(token + 1)];
    if (end >= 0)
        return end;
    return n - 1 > token ? n - 1 : n;
}

bool TRtfReport::atEnd(const TRtfScanInfoItem* frame) const
{
    // A frame without a dataset counts as finished, as does one whose host stopped moving.
    return !frame->DataSet || frame->MoveStopped || frame->DataSet->eof();
}

bool TRtfReport::startsGroupByCount(const TRtfScanInfoItem* frame) const
{
    // With GroupSize 3, counters 1, 4 and 7 start groups.
    return frame->DataSet && frame->GroupSize > 0 && (frame->RecordCounter - 1) % frame->GroupSize == 0;
}

bool TRtfReport::startsGroup(const TRtfScanInfoItem* frame) const
{
    if (!frame->DataSet)
        return false;
    if (startsGroupByCount(frame))
        return true;
    // A group also starts when the control field differs from its value at the group's start.
    return !frame->GroupControlField.isEmpty() &&
           frame->DataSet->fieldText(frame->GroupControlField) != frame->LastControlValue;
}

void TRtfReport::moveNext(TRtfScanInfoItem* frame)
{
    bool canContinue = true;
    // A host DoNext replaces the dataset's own next() and may stop the section through
    // canContinue.
    if (DoNext)
        DoNext(this, frame->DataSet, frame, canContinue);
    else if (frame->DataSet)
        frame->DataSet->next();
    if (!canContinue)
        frame->MoveStopped = true;
    // The counter grows even when the host stopped, so it counts moves, not records reached.
    ++frame->RecordCounter;
    // More moves than records: a nested section has rewound the same dataset, and the section
    // would never reach its end. A host that walks the records itself (loading one card at a time,
    // refilling a detail list per card) decides the end on its own: its dataset's row count says
    // nothing about how many records it will bring.
    if (!DoNext && frame->DataSet && frame->RecordCounter > frame->DataSet->recordCount() + 1)
        fail(QStringLiteral("Sekcja raportu powtarza się bez przejścia do kolejnego rekordu."));
}

void TRtfReport::closeFrame()
{
    if (m_frames.empty())
        return;
    // Restores the status that was current when the frame opened, so an outer section resumes in
    // its own state.
    m_status = m_frames.back()->SavedStatus;
    m_frames.pop_back();
}

void TRtfReport::fire(const TRtfDataSetEvent& event, TRtfScanInfoItem* frame)
{
    if (event)
        event(this, frame->DataSet, frame);
}

// Always records the target; without a frame, or for a forward jump, nothing is counted.
void TRtfReport::noteJump(int target, TRtfScanInfoItem* frame)
{
    m_jump = target;
    if (target > m_current || !frame)
        return;
    // Going back is only progress when the section has moved to another record since it last went back.
    if (frame->RecordCounter == frame->CounterAtLastBackJump) {
        // Example: 101 backward jumps while RecordCounter stays the same stop the run with an
        // error.
        if (++frame->BackJumpsWithoutMove > MaxJumpsWithoutMove)
            fail(QStringLiteral("Sekcja raportu powtarza się bez przejścia do kolejnego rekordu."));
    } else {
        frame->BackJumpsWithoutMove = 0;
        frame->CounterAtLastBackJump = frame->RecordCounter;
    }
}

// Looks ahead for the [Koniec] that closes `frame` (and, when asked, for its [Stopka]) by reading
// the labels in the text runs after token `from`, labels split across runs included.
bool TRtfReport::findSectionEnd(TRtfScanInfoItem* frame, int from, bool lookForFooter)
{
    // Nothing is searched when the footer or end is already known; false means no closing label
    // was found.
    if (frame->FooterStart >= 0 || frame->End >= 0)
        return false;
    const int n = int(m_tokens.size());
    QByteArray text;
    // `owner` maps each gathered byte to its token, so a label split across runs is placed after
    // the run holding its closing bracket.
    std::vector<int> owner; // token of every byte of `text`
    qsizetype pos = 0;
    int nesting = 0;
    int t = from + 1;
    for (;;) {
        // Read the labels that are complete in what has been gathered so far.
        bool needMore = false;
        while (!needMore) {
            const qsizetype open = text.indexOf('[', pos);
            if (open < 0) {
                pos = text.size();
                break;
            }
            // A label is at most LabelSearchLength bytes; a "[" without "]" inside that window is
            // plain text.
            const qsizetype limit = qMin(text.size(), open + 1 + LabelSearchLength);
            const qsizetype close = QByteArrayView(text).sliced(open + 1, limit - open - 1).indexOf(']');
            if (close < 0) {
                // The window runs past the gathered text and more runs exist: wait for the next
                // run before deciding.
                if (text.size() < open + 1 + LabelSearchLength && t < n) {
                    pos = open;
                    needMore = true;
                } else {
                    pos = open + 1;
                }
                continue;
            }
            const qsizetype closeAt = open + 1 + close;
            pos = closeAt + 1;
            const QString label = unescapeLabel(QByteArrayView(text).sliced(open + 1, close));
            const qsizetype comma = m_symbols.Comma.isEmpty() ? -1 : label.indexOf(m_symbols.Comma);
            const QString name = comma < 0 ? label : label.left(comma);
            const int holder = owner[size_t(closeAt)];
            // Nested sections are counted so that only their own end label closes them.
            if (sameWord(name, m_symbols.ScanBegin)) {
                ++nesting;
            } else if (sameWord(name, m_symbols.ScanEnd)) {
                if (nesting == 0) {
                    // With no footer, the footer starts where the section ends.
                    frame->End = frame->FooterStart = paragraphEndAfter(holder);
                    return true;
                }
                --nesting;
            } else if (lookForFooter && nesting == 0 && sameWord(name, m_symbols.ScanLoopEnd)) {
                frame->FooterStart = paragraphEndAfter(holder);
                return true;
            }
        }
        // Gather the next text run.
        if (t < n && (m_tokens[t].kind != RtfToken::Text || m_hidden[size_t(t)]))
            t = nextVisibleText(t);
        if (t >= n)
            return false;
        const QByteArray piece = withoutLineBreaks(tokenText(m_buffer, m_tokens[t]));
        text += piece;
        owner.insert(owner.end(), size_t(piece.size()), t);
        ++t;
        // Bytes before `pos` are read, so once they exceed four label lengths they are dropped,
        // keeping memory and search cost bounded.
        if (pos > 4 * LabelSearchLength) {
            // Keep the gathered text short: only an unfinished label needs what came before.
            const qsizetype keep = qMin(pos, text.size());
            text.remove(0, keep);
            owner.erase(owner.begin(), owner.begin() + keep);
            pos -= keep;
        }
    }
}

// Opens a scan frame for a section-begin label: resolves the table, reads group and break
// parameters, moves to the first record and either enters the body (returns 2) or, when there is
// nothing to show, jumps past the section's end (returns 1).
int TRtfReport::openSection(const QString& label, const QStringList& params, int first, int last)
{
    const auto& s = m_symbols;
    TRtfScanInfoItem* outer = CurrentScan();
    const int level = outer ? outer->NestingLevel + 1 : 1;
    // Exceeding the depth marks the run aborted before throwing.
    if (level > MaxNesting) {
        m_aborted = true;
        fail(QStringLiteral("Przekroczono maksymalną dozwoloną głęgokość zagnieżdżeń tabel w raporcie."));
    }
    const QString table = paramValue(params, s.StrTable);
    if (table.isEmpty())
        fail(QStringLiteral("Niepoprawna nazwa tabeli lub jej brak w sekcji %1.\n%2").arg(s.ScanBegin, label));
    bool cancelled = false;
    RtfDataSource* ds = lookupDataset(table, cancelled);
    // A host refusal opens no frame; mainPass stops because m_aborted is set.
    if (cancelled)
        return 1;

    auto frame = std::make_unique<TRtfScanInfoItem>();
    frame->Outer = outer;
    // The outermost section returns to normal status when it closes.
    frame->SavedStatus = outer ? m_status : stNormal;
    frame->NestingLevel = level;
    frame->DataSet = ds;
    frame->TableName = table;
    bool ok = false;
    // A missing or non-numeric group size gives 0, meaning no groups by count.
    frame->GroupSize = qMax(0, paramValue(params, s.StrGroup).trimmed().toInt(&ok));
    auto breakCode = [&params](const QString& key, int fallback) {
        const QString v = paramValue(params, key);
        // Only a single digit 0..4 counts: "2" selects BreakTexts[2]; "7" or "12" falls back. By
        // default records are separated by nothing and groups by a page break.
        return v.size() == 1 && v.at(0) >= u'0' && v.at(0) <= u'4' ? v.at(0).unicode() - u'0' : fallback;
    };
    frame->BreakType = breakCode(s.StrBreakType, 0);
    frame->GroupBreakType = breakCode(s.StrGroupBreakType, 4);
    // The body starts after the paragraph holding the label; DataStart moves later if a loop-begin
    // label follows.
    frame->SectionStart = frame->DataStart = paragraphEndAfter(last);
    // Brace depths at the section labels let mainPass balance the output's groups when it jumps.
    frame->Depths[0] = m_tokens[first].depth;
    TRtfScanInfoItem* info = frame.get();
    m_frames.push_back(std::move(frame));

    bool moved = true;
    if (DoFirst)
        DoFirst(this, ds, info, moved);
    else if (ds)
        ds->first();
    info->MoveStopped = !moved;
    info->RecordCounter = 1;
    const QString control = paramValue(params, RtfGroupControlParam);
    if (ds && !control.isEmpty() && ds->hasField(control))
        info->GroupControlField = control;
    // The control field's first value is taken before any record change is compared to it.
    if (!info->GroupControlField.isEmpty() && !atEnd(info))
        info->LastControlValue = ds->fieldText(info->GroupControlField);

    // An empty dataset skips the section, unless the host overrides canContinue in OnNewScan.
    bool canContinue = !atEnd(info);
    if (OnNewScan)
        OnNewScan(this, ds, info, canContinue);
    if (canContinue) {
        noteJump(info->SectionStart);
        fire(OnGroupBegin, info);
        fire(AfterScroll, info);
        return 2;
    }
    // The end must be found before the frame is closed: findSectionEnd writes it into the frame.
    const bool found = findSectionEnd(info, last, false);
    const int target = info->End;
    closeFrame();
    if (found)
        noteJump(target);
    return 1;
}

// Handles a section word and returns what mainPass must do: 0 not a section label or ignored, 1
// handled, 2 section entered, 3 leave the section, 4 repeat the body, 5 a group completed, 6 close
// the frame.
int TRtfReport::sectionLabel(const QString& label, int first, int last)
{
    const auto& s = m_symbols;
    const QString& comma = s.Comma;
    const qsizetype at = comma.isEmpty() ? -1 : label.indexOf(comma);
    const QString name = (at < 0 ? label : label.left(at)).trimmed();
    if (name.isEmpty())
        return 0;

    if (sameWord(name, s.ScanBegin)) {
        // A section can begin only while the enclosing text is being written; other statuses
        // ignore the label.
        if (m_status != stNormal && m_status != stInSection && m_status != stRepeatSection &&
            m_status != stCompleteSection)
            return 0;
        // mainPass drops the paragraph mark of the paragraph holding the section label.
        m_skipParagraphMark = true;
        QStringList params;
        if (at >= 0)
            for (const QString& part : label.mid(at + comma.size()).split(comma))
                params.append(part.trimmed());
        return openSection(label, params, first, last);
    }

    const QString* word = nullptr;
    for (const QString* w : {&s.ScanLoopBegin, &s.ScanLoopEnd, &s.ScanNext, &s.ScanEnd})
        if (sameWord(name, *w)) {
            word = w;
            break;
        }
    if (!word)
        return 0;
    TRtfScanInfoItem* frame = CurrentScan();
    if (!frame)
        fail(QStringLiteral("Identyfikator [%1] występuje poza główną sekcją skanowania.").arg(*word));
    m_skipParagraphMark = true;
    const int depth = m_tokens[first].depth;

    if (word == &s.ScanLoopBegin) {
        if (m_status == stLeaveSection)
            return 0;
        frame->Depths[1] = depth;
        // Only the first loop-begin label moves the data start; on later passes DataStart already
        // differs.
        if (frame->DataStart == frame->SectionStart)
            frame->DataStart = paragraphEndAfter(last);
        if (!frame->GroupControlField.isEmpty() && !atEnd(frame))
            frame->LastControlValue = frame->DataSet->fieldText(frame->GroupControlField);
        noteJump(frame->DataStart, frame);
        return 1;
    }

    if (word == &s.ScanLoopEnd) {
        if (m_status == stLeaveSection)
            return 0;
        frame->Depths[2] = depth;
        // The footer start is recorded at the first pass and kept.
        if (frame->FooterStart < 0)
            frame->FooterStart = paragraphEndAfter(last);
        moveNext(frame);
        const bool end = atEnd(frame);
        if (end || startsGroup(frame)) {
            noteJump(frame->FooterStart, frame);
            fire(OnFooter, frame);
            // 3 at the end of the data, 5 when a new group begins and the footer must be written
            // before it.
            return end ? 3 : 5;
        }
        frame->NewGroup = false;
        noteJump(frame->DataStart, frame);
        fire(AfterScroll, frame);
        return 4;
    }

    if (word == &s.ScanNext) {
        if (m_status == stLeaveSection)
            return 0;
        moveNext(frame);
        if (!atEnd(frame)) {
            noteJump(paragraphEndAfter(last), frame);
            fire(AfterScroll, frame);
            return 1;
        }
        // At the end of the data the footer or end has to be found ahead, since the scan has not
        // reached it yet.
        if (frame->FooterStart < 0)
            findSectionEnd(frame, last, true);
        // Equal values mean no footer: both -1 when neither was found, or both the end; then the
        // frame closes.
        if (frame->FooterStart == frame->End) {
            if (frame->End >= 0)
                noteJump(frame->End, frame);
            fire(OnGroupEnd, frame);
            fire(OnScanComplete, frame);
            return 6;
        }
        noteJump(frame->FooterStart, frame);
        fire(OnFooter, frame);
        return 1;
    }

    // [Koniec]
    frame->Depths[3] = depth;
    // The first arrival at the end records where it is.
    if (frame->End < 0)
        frame->End = paragraphEndAfter(last);
    if (frame->FooterStart < 0)
        frame->FooterStart = frame->End;
    bool newGroup = false;
    if (m_status != stLeaveSection) {
        // Without a footer this label is where the record moves; with one, the move was made at
        // the loop end, so only groups by count are checked here.
        if (frame->FooterStart == frame->End) {
            moveNext(frame);
            newGroup = startsGroup(frame);
        } else {
            newGroup = startsGroupByCount(frame);
        }
    }
    // After the footer of the last record (status 3), or at the end of the data, the section
    // closes.
    if (m_status == stLeaveSection || atEnd(frame)) {
        fire(OnGroupEnd, frame);
        fire(OnScanComplete, frame);
        return 6;
    }
    // A new group (status 5 after its footer) restarts from the section's start so its header
    // repeats.
    if (newGroup || m_status == stCompleteSection) {
        frame->NewGroup = true;
        // The new group's control value is its baseline for the next comparison.
        if (!frame->GroupControlField.isEmpty())
            frame->LastControlValue = frame->DataSet->fieldText(frame->GroupControlField);
        noteJump(frame->SectionStart, frame);
        fire(OnGroupEnd, frame);
        fire(OnGroupBegin, frame);
        fire(AfterScroll, frame);
        return 4;
    }
    frame->NewGroup = false;
    // Plain next record: back to the data start, skipping the section's header.
    noteJump(frame->DataStart, frame);
    fire(AfterScroll, frame);
    return 4;
}

// ---------------------------------------------------------------------------------------------
// The run

TRtfReport::ScanResult TRtfReport::scanText(QByteArray text, qsizetype from, int first)
{
    ScanResult r;
    r.last = first;
    const int n = int(m_tokens.size());
    qsizetype i = from;
    for (;;) {
        const qsizetype open = text.indexOf('[', i);
        if (open < 0) {
            r.out += QByteArrayView(text).sliced(i);
            return r;
        }
        r.out += QByteArrayView(text).sliced(i, open - i);

        const qsizetype keptSize = text.size();
        const int keptLast = r.last;
        qsizetype close = -1;
        bool twin = false;
        for (;;) {
            if (open + 1 < text.size()) {
                twin = text.at(open + 1) == '[';
                const qsizetype from = open + (twin ? 2 : 1);
                const qsizetype limit = qMin(text.size(), open + 1 + LabelSearchLength);
                if (from < limit) {
                    const qsizetype at = QByteArrayView(text).sliced(from, limit - from).indexOf(twin ? "]]" : "]");
                    if (at >= 0) {
                        close = from + at;
                        break;
                    }
                }
                // A full window already searched without a close: no use joining more runs.
                if (text.size() >= open + 1 + LabelSearchLength)
                    break;
            }
            // The label goes on in the next text run (the word processor split it).
            const int next = nextVisibleText(r.last);
            if (next >= n)
                break;
            const RtfToken& before = m_tokens[next - 1];
            // A run after theme data ends the search, so a stray "[" cannot pull that data into a
            // label.
            if (before.kind == RtfToken::Control && tokenText(m_buffer, before).contains("\\themedata"))
                break;
            const RtfToken& prev = m_tokens[r.last];
            // Spaces and tabs between joined runs belong to the label's text.
            for (qsizetype k = prev.end + 1; k <= prev.end + prev.trailing; ++k)
                if (m_buffer.at(k) == ' ' || m_buffer.at(k) == '\t')
                    text.append(m_buffer.at(k));
            text += withoutLineBreaks(tokenText(m_buffer, m_tokens[next]));
            r.last = next;
        }
        if (close < 0) {
            // No closing bracket: the "[" is plain text and the runs stay where they were.
            text.truncate(keptSize);
            r.last = keptLast;
            r.out += '[';
            i = open + 1;
            continue;
        }
        const QByteArrayView body = twin ? QByteArrayView(text).sliced(open + 1, close - open)
                                         : QByteArrayView(text).sliced(open + 1, close - open - 1);
        const qsizetype after = close + (twin ? 2 : 1);
        // Unescaping is cached by raw bytes, as the same label text recurs in every repetition of
        // a section.
        auto known = m_unescaped.constFind(body.toByteArray());
        if (known == m_unescaped.constEnd())
            known = m_unescaped.insert(body.toByteArray(), unescapeLabel(body));
        const QString label = *known;
        // Cached labels are never section words, so sectionLabel is skipped for them.
        const int code = m_labelCache.contains(label) ? 0 : sectionLabel(label, first, r.last);
        if (m_aborted)
            return r;
        if (code != 0) {
            // A section label drops the run's text before it: the paragraph holding it is left
            // out.
            r.out.clear();
            r.code = code;
            return r;
        }
        const QString value = evaluateLabel(label);
        if (m_aborted)
            return r;
        r.out += escapeValue(value, m_useUnicode);
        // Only one label is evaluated per call; text after it is handed back for mainPass to
        // rescan, so m_pendingRtf belongs to this label alone.
        if (after < text.size()) {
            r.hasCarry = true;
            r.carryFrom = after;
            r.carry = std::move(text);
        }
        return r;
    }
}

void TRtfReport::write(QByteArrayView bytes)
{
    m_outBuffer.append(bytes);
    if (m_outBuffer.size() >= FlushSize)
        flush();
}

void TRtfReport::flush()
{
    // Nothing is written before the output is open.
    if (m_outBuffer.isEmpty() || !m_out.isOpen())
        return;
    const qint64 written = m_out.write(m_outBuffer);
    const bool ok = written == m_outBuffer.size() && m_out.flush();
    // The buffer is emptied even when writing failed, before the error is thrown.
    m_outBuffer.clear();
    if (!ok)
        fail(QStringLiteral("Nie można zapisać pliku %1.\n%2").arg(m_out.fileName(), m_out.errorString()));
}

// Page headers and footers ({\header ...}, {\footer ...}) stand before the first paragraph of the
// body, where no section runs: their labels are filled once, with what is known at the start (dates,
// parameters, the program's own labels, and the record's fields where HeaderFieldFilled allows).
// Section labels stay as they are.
QByteArray TRtfReport::fillHeaderLabels(QByteArrayView header)
{
    m_inHeader = true;
    // The guard clears m_inHeader on every return and on an exception.
    const auto done = qScopeGuard([this] { m_inHeader = false; });
    QByteArray out;
    out.reserve(header.size());
    const qsizetype n = header.size();
    qsizetype i = 0;
    while (i < n) {
        // The earlier of the next header or footer group; text before it is copied unchanged.
        const qsizetype at = [&] {
            qsizetype best = -1;
            for (const char* word : {"{\\header", "{\\footer"}) {
                const qsizetype k = header.sliced(i).indexOf(QByteArrayView(word));
                if (k >= 0 && (best < 0 || i + k < best))
                    best = i + k;
            }
            return best;
        }();
        if (at < 0) {
            out += header.sliced(i);
            break;
        }
        out += header.sliced(i, at - i);
        // The group's end.
        qsizetype end = at;
        int depth = 0;
        // Braces are counted from the group's opening brace; an escaped character is skipped so
        // "\{" and "\}" do not count. An unclosed group runs to the end of the input.
        for (; end < n; ++end) {
            const char c = header[end];
            if (c == '\\') {
                ++end;
                continue;
            }
            if (c == '{')
                ++depth;
            else if (c == '}' && --depth == 0)
                break;
        }
        end = qMin(end + 1, n);
        const QByteArrayView group = header.sliced(at, end - at);
        QByteArray label;
        QByteArray codes; // formatting inside a label, written after its value
        bool inLabel = false;
        qsizetype labelStart = 0;
        for (qsizetype k = 0; k < group.size();) {
            const char c = group[k];
            qsizetype len = 1;
            bool text = true;
            if (c == '\\') {
                if (isRtfTextEscape(group, k)) {
                    len = group[k + 1] == '\'' ? 4 : 2;
                    if (group[k + 1] == 'u') {
                        len = 2;
                        while (k + len < group.size() && (group[k + len] == '-' || isDigit(group[k + len])))
                            ++len;
                    }
                } else {
                    text = false;
                    len = 1;
                    while (k + len < group.size() &&
                           (isLetter(group[k + len]) || isDigit(group[k + len]) || group[k + len] == '-'))
                        ++len;
                    if (len == 1 && k + 1 < group.size())
                        len = 2;
                    if (k + len < group.size() && group[k + len] == ' ')
                        ++len;
                }
            } else if (c == '{' || c == '}' || c == '\r' || c == '\n') {
                text = false;
            }
            len = qMin(len, group.size() - k);
            const QByteArrayView piece = group.sliced(k, len);
            k += len;
            if (!inLabel) {
                // An escaped "[" does not open a label: only a plain text byte does.
                if (text && c == '[') {
                    inLabel = true;
                    labelStart = k - 1;
                    label.clear();
                    codes.clear();
                } else {
                    out += piece;
                }
                continue;
            }
            // Formatting inside a label, such as a bold switch in mid-label, is kept and written
            // after the value; line breaks are dropped.
            if (!text) {
                if (c != '\r' && c != '\n')
                    codes += piece;
                continue;
            }
            if (c != ']') {
                label += piece;
                // Labels longer than LabelSearchLength give up and are copied as they were.
                if (label.size() <= LabelSearchLength)
                    continue;
            }
            inLabel = false;
            const QString name = unescapeLabel(label);
            const QString word = name.section(m_symbols.Comma, 0, 0).trimmed();
            bool section = false;
            for (const QString* w : {&m_symbols.ScanBegin, &m_symbols.ScanLoopBegin, &m_symbols.ScanLoopEnd,
                                     &m_symbols.ScanNext, &m_symbols.ScanEnd})
                section = section || sameWord(word, *w);
            // Section words cannot run in a header, and an overlong label is not a label: both
            // keep their original bytes, formatting included.
            if (c != ']' || section) {
                out += group.sliced(labelStart, k - labelStart);
                continue;
            }
            QByteArray value = escapeValue(evaluateLabel(name), m_useUnicode);
            if (!m_pendingRtf.isEmpty()) {
                value.replace("[[RtfCode]]", m_pendingRtf);
                m_pendingRtf.clear();
            }
            if (m_aborted)
                return out;
            out += value;
            out += codes;
        }
        // A label still open at the group's end is copied unchanged.
        if (inLabel)
            out += group.sliced(labelStart);
        i = end;
    }
    return out;
}

// Walks the tokens from m_current to the end, writing output as it goes; section labels redirect
// the walk through m_jump.
void TRtfReport::mainPass()
{
    const int n = int(m_tokens.size());
    bool hasCarry = false;
    QByteArray carry;
    qsizetype carryFrom = 0;
    while (m_current < n) {
        m_jump = -1;
        const RtfToken& token = m_tokens[m_current];
        // While a carry is pending the current token is the run being rescanned, so the token-kind
        // branches are skipped.
        if (token.kind == RtfToken::Header && !hasCarry) {
            write(fillHeaderLabels(tokenFullText(m_buffer, token)));
            ++m_current;
            continue;
        }
        if (token.kind != RtfToken::Text && !hasCarry) {
            const QByteArrayView full = tokenFullText(m_buffer, token);
            // Most non-text tokens are copied unchanged; they need editing only to drop a
            // paragraph mark or to replace a bold tag.
            if (!(token.kind == RtfToken::Control && m_skipParagraphMark) && !full.contains('<')) {
                write(full);
                ++m_current;
                continue;
            }
            QByteArray out = full.toByteArray();
            if (token.kind == RtfToken::Control && m_skipParagraphMark) {
                // The paragraph that held a section label ends with it: drop its mark.
                const qsizetype at = out.indexOf("\\par");
                if (at >= 0) {
                    qsizetype j = at + 4;
                    while (j < out.size() && isLetter(out.at(j)))
                        ++j;
                    if (j < out.size() && out.at(j) == '-')
                        ++j;
                    while (j < out.size() && isDigit(out.at(j)))
                        ++j;
                    if (j < out.size() && out.at(j) == ' ')
                        ++j; // its delimiter would otherwise turn into text
                    // Everything up to and through the first \par word goes, including any bytes
                    // before it in the token.
                    out.remove(0, j);
                }
                m_skipParagraphMark = false;
            }
            // Only the first "<b>" ... "</b>" pair in the piece becomes an RTF bold group; a lone
            // "<b>" stays as text.
            if (const qsizetype b = out.indexOf("<b>"); b >= 0) {
                if (const qsizetype e = out.indexOf("</b>", b + 3); e >= 0) {
                    out.replace(e, 4, "}");
                    out.replace(b, 3, "{\\b ");
                }
            }
            write(out);
            ++m_current;
            continue;
        }

        QByteArray text = hasCarry ? std::move(carry) : withoutLineBreaks(tokenText(m_buffer, token));
        const qsizetype scanFrom = hasCarry ? carryFrom : 0;
        hasCarry = false;
        carry = QByteArray();
        ScanResult r = scanText(std::move(text), scanFrom, m_current);
        if (m_aborted)
            break;
        if (!m_pendingRtf.isEmpty()) {
            // The placeholder is looked for only in this label's output and replaced once.
            const qsizetype at = r.out.indexOf("[[RtfCode]]");
            if (at >= 0)
                r.out.replace(at, 11, m_pendingRtf);
            m_pendingRtf.clear();
        }
        switch (r.code) {
        case 1: break;
        case 2: m_status = stInSection; break;
        case 3: m_status = stLeaveSection; break;
        case 4: {
            const TRtfScanInfoItem* frame = CurrentScan();
            if (frame) {
                // A new group uses the group break, otherwise the record break; the break goes
                // before the repeated body's text.
                const int code = frame->NewGroup ? frame->GroupBreakType : frame->BreakType;
                r.out.prepend(BreakTexts[qBound(0, code, 4)]);
            }
            r.hasCarry = false;
            m_status = stRepeatSection;
            break;
        }
        case 5: m_status = stCompleteSection; break;
        case 6: closeFrame(); break;
        default: break;
        }
        const RtfToken& last = m_tokens[r.last];
        // The last consumed token's trailing whitespace is written only when its text is finished;
        // with a carry it is written after the rest.
        if (!r.hasCarry)
            r.out += QByteArrayView(m_buffer.constData() + last.end + 1, last.trailing);
        if (const qsizetype b = r.out.indexOf("<b>"); b >= 0) {
            if (const qsizetype e = r.out.indexOf("</b>", b + 3); e >= 0) {
                r.out.replace(e, 4, "}");
                r.out.replace(b, 3, "{\\b ");
            }
        }
        write(r.out);
        // Formatting and hidden tokens between joined runs are written after the label's output,
        // so none is lost.
        for (int t = m_current + 1; t < r.last; ++t)
            if (m_tokens[t].kind != RtfToken::Text || m_hidden[size_t(t)])
                write(tokenFullText(m_buffer, m_tokens[t]));

        if (m_jump < 0) {
            hasCarry = r.hasCarry;
            if (hasCarry) {
                carry = std::move(r.carry);
                carryFrom = r.carryFrom;
            }
            // With a carry the same token is rescanned from carryFrom; otherwise the walk moves
            // past the last consumed run.
            m_current = hasCarry ? r.last : r.last + 1;
            continue;
        }
        // Keep the output's groups balanced across the jump.
        const int from = last.depth;
        // Depths differ between the jump's source and target: closing or opening braces keep the
        // output a valid RTF group tree. Example: from depth 3 to depth 1, two "}" are written.
        const int to = m_jump < n ? m_tokens[m_jump].depth : 0;
        if (from > to)
            write(QByteArray(from - to, '}'));
        else if (to > from)
            write(QByteArray(to - from, '{'));
        // The jump has left the label's paragraph, mark included.
        m_skipParagraphMark = false;
        m_current = m_jump;
    }
}

void TRtfReport::loadTemplate()
{
    // Missing, unreadable and oversized templates fail before any output file is opened.
    if (!QFileInfo(m_inFileName).isFile())
        fail(QStringLiteral("Plik \"%1\" nie istnieje.").arg(m_inFileName));
    QFile file(m_inFileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Nie można otworzyć pliku %1.\nPlik moze być używany przez inny program.")
                 .arg(m_inFileName));
    // The size is checked before reading, so an oversized file is never loaded.
    if (file.size() > MaxTemplateSize)
        fail(QStringLiteral("Plik %1 jest zbyt duży na szablon wydruku (%2 MB; najwięcej %3 MB).")
                 .arg(m_inFileName)
                 .arg(file.size() / (1024 * 1024))
                 .arg(MaxTemplateSize / (1024 * 1024)));
    m_buffer = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Jakiś błąd...!"));
    m_tokens = splitAfterParagraphMarks(m_buffer, tokenizeRtf(m_buffer));
    // Without the document's body (no paragraph after the header) nothing would be written, and an
    // empty document would pass for the filled form.
    if (m_tokens.isEmpty())
        fail(QStringLiteral("Plik %1 nie jest szablonem RTF, który można wypełnić (brak treści dokumentu).")
                 .arg(m_inFileName));

    // For every token, the first later token that follows a paragraph, column or page mark.
    const int n = int(m_tokens.size());
    m_paragraphEnd.assign(size_t(n), -1);
    int next = -1;
    // Walks backwards, so each entry holds the token after the nearest mark strictly later than
    // it, or -1 when none follows.
    for (int t = n - 1; t >= 0; --t) {
        m_paragraphEnd[size_t(t)] = next;
        const RtfToken& tok = m_tokens[t];
        // A mark in the last token has nothing after it and is not recorded.
        if (tok.kind == RtfToken::Control && t + 1 < n) {
            const QByteArrayView text = tokenText(m_buffer, tok);
            if (text.contains("\\par") || text.contains("\\column") || text.contains("\\page"))
                next = t + 1;
        }
    }

    // Text inside ignorable destinations ({\*\bkmkstart name}, {\*\fldinst ...}) is no part of a label.
    m_hidden.assign(size_t(n), 0);
    std::vector<char> groups{0};
    for (int t = 0; t < n; ++t) {
        const RtfToken& tok = m_tokens[t];
        // Each token takes the flag of the group it is in; a brace token gets the flag of the
        // group around it.
        m_hidden[size_t(t)] = groups.back();
        if (tok.kind != RtfToken::Brace)
            continue;
        if (m_buffer.at(tok.start) == '{') {
            // A group starting with "\*" is hidden, and so is everything nested inside a hidden
            // group.
            const bool starred = t + 1 < n && m_tokens[t + 1].kind == RtfToken::Control &&
                                 tokenText(m_buffer, m_tokens[t + 1]).startsWith("\\*");
            groups.push_back(groups.back() || starred);
        } else if (groups.size() > 1) {
            groups.pop_back();
        }
    }
}

void TRtfReport::Execute(const QString& outFile)
{
    // A call during a run returns at once without doing anything.
    if (m_active)
        return;
    m_active = true;
    m_aborted = false;
    m_page = 1;
    m_autoIncrement = 1;
    m_status = stInactive;
    m_current = 0;
    m_jump = -1;
    m_skipParagraphMark = false;
    m_pendingRtf.clear();
    m_frames.clear();
    m_labelCache.clear();
    m_unescaped.clear();
    // The status stays at initialization until the output file is open.
    m_status = stInitialization;

    // Runs on success and on failure: writes what is buffered without checking the result, closes
    // the file and releases the template and caches, leaving the object ready for another run.
    auto finish = [this] {
        if (m_out.isOpen()) {
            if (!m_outBuffer.isEmpty())
                m_out.write(m_outBuffer);
            m_out.close();
        }
        m_outBuffer = QByteArray();
        m_frames.clear();
        m_tokens = QList<RtfToken>();
        m_paragraphEnd = std::vector<int>();
        m_unescaped = QHash<QByteArray, QString>();
        m_labelCache = QHash<QString, CachedLabel>();
        m_hidden = std::vector<char>();
        m_buffer = QByteArray();
        m_pendingRtf.clear();
        m_active = false;
        m_status = stInactive;
    };

    try {
        if (m_registry.empty() && parent())
            RegisterOwnerDatasets(parent());
        // An explicit output name wins; then the argument; then a generated temporary name such as
        // "w12143055073.rtf" with a counter that grows each run.
        QString name = m_outFileName;
        if (name.isEmpty()) {
            name = !outFile.isEmpty()
                       ? outFile
                       : TemporaryDir() + m_instancePrefix + QString::number(++m_fileCounter) + QStringLiteral(".rtf");
            m_generatedName = name;
        }
        // The template is loaded before the output is opened, so a bad template leaves an existing
        // output file untouched.
        loadTemplate();
        m_out.setFileName(name);
        if (!m_out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail(QStringLiteral("Nie można utworzyć pliku %1.\n%2").arg(name, m_out.errorString()));
        m_status = stNormal;
        mainPass();
        flush();
    } catch (...) {
        finish();
        // The exception reaches the caller after cleanup.
        throw;
    }
    finish();
}

void TRtfReport::ExecuteAndShow(int mode, const QString& outFile)
{
    Execute(outFile);
    // An aborted run shows nothing; other failures already threw from Execute.
    if (!m_aborted)
        ShowResult(mode, QString());
}

void TRtfReport::ShowResult(int mode, const QString& fileName)
{
    const QString file = fileName.isEmpty() ? OutFileName() : fileName;
    if (file.isEmpty() || !QFileInfo(file).isFile())
        fail(QStringLiteral("Plik \"%1\" nie istnieje.").arg(file));
    // Mode 1 prints, any other value opens; a null Shell makes this only a check that the file
    // exists.
    if (Shell)
        Shell(mode == 1 ? QStringLiteral("print") : QStringLiteral("open"), file);
}

void TRtfReport::desktopShell(const QString& verb, const QString& fileName)
{
    // Printing tries an office suite in headless mode; when none starts, or for any other verb,
    // the file is opened with its default application.
    if (verb == u"print") {
        for (const char* program : {"soffice", "libreoffice"}) {
            const QString path = QStandardPaths::findExecutable(QLatin1String(program));
            if (!path.isEmpty() && QProcess::startDetached(path, {QStringLiteral("--headless"), QStringLiteral("-p"),
                                                                  QFileInfo(fileName).absoluteFilePath()}))
                return;
        }
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

} // namespace valdrin::reports

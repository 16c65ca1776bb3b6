#pragma once
#include "reports/rtfdatasource.h"
#include "reports/rtftokenizer.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace valdrin::data {
class DataSet;
}

namespace valdrin::reports {

// Raised for every failure of a run; the message is the Polish text shown to the user.
class ERtfReport : public std::runtime_error {
public:
    explicit ERtfReport(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum TRtfStatusInfo {
    stInactive,
    stInitialization,
    stNormal,
    stInSection,
    stLeaveSection,
    stRepeatSection,
    stCompleteSection,
    stFinalization,
};

// The words of the markup. Label names are compared with them trimmed and ignoring case.
class TRtfSymbolsContainer {
public:
    QString Comma = QStringLiteral(";");
    QString ScanBegin = QStringLiteral("Skanuj");
    QString ScanLoopBegin = QStringLiteral("Dane");
    QString ScanLoopEnd = QStringLiteral("Stopka");
    QString ScanEnd = QStringLiteral("Koniec");
    QString ScanNext = QStringLiteral("Dalej");
    QString Page = QStringLiteral("Strona");
    QString CurrentRecord = QStringLiteral("Lp");
    QString CurrentRecordInGroup = QStringLiteral("Nr");
    QString AutoIncrement = QStringLiteral("Autonumer");
    QString Date = QStringLiteral("Data");
    QString LongDate = QStringLiteral("Data długa");
    QString StrTable = QStringLiteral("Tabela");
    QString StrGroup = QStringLiteral("Grupa");
    QString StrFormat = QStringLiteral("Format");
    QString StrBreakType = QStringLiteral("ZnakPodziału");
    QString StrGroupBreakType = QStringLiteral("ZnakPodziałuGrupy");

    void Assign(const TRtfSymbolsContainer& other) { *this = other; }
    bool operator==(const TRtfSymbolsContainer&) const = default;
};

inline const QString RtfGroupControlParam = QStringLiteral("KontrolaGrupowania");
inline const QString RtfCodePlaceholder = QStringLiteral("[[RtfCode]]");

struct TRtfDataSetInfoItem {
    QString Name;                     // compared case-sensitively
    RtfDataSource* DataSet = nullptr; // not owned
};

// A field named by a table.field label.
struct TRtfField {
    RtfDataSource* DataSet = nullptr;
    QString TableName;
    QString FieldName;
    bool isValid() const { return DataSet != nullptr; }
};

// One open section.
struct TRtfScanInfoItem {
    TRtfScanInfoItem* Outer = nullptr;
    TRtfStatusInfo SavedStatus = stNormal;
    int SectionStart = -1;
    int DataStart = -1;
    int FooterStart = -1;
    int End = -1;
    int Depths[4] = {0, 0, 0, 0}; // at [Skanuj], [Dane], [Stopka], [Koniec]
    RtfDataSource* DataSet = nullptr;
    QString TableName;
    int GroupSize = 0;
    int BreakType = 0;
    int GroupBreakType = 4;
    bool NewGroup = false;
    QString GroupControlField;
    QString LastControlValue;
    int NestingLevel = 1;
    int RecordCounter = 0;
    bool MoveStopped = false;       // a DoNext handler ended the data
    int CounterAtLastBackJump = -1; // tells a template that loops without moving from a long list
    int BackJumpsWithoutMove = 0;
};

class TRtfReport;

using TRtfUnknownLabelEvent =
    std::function<void(TRtfReport* sender, const QString& labelName, const QStringList& params, TRtfStatusInfo status,
                       QString& resultText)>;
using TRtfGetFieldValueEvent =
    std::function<void(TRtfReport* sender, const TRtfField& field, const QString& labelName, const QStringList& params,
                       TRtfStatusInfo status, QString& fieldValue)>;
using TRtfGetDatasetByName =
    std::function<void(TRtfReport* sender, const QString& tableName, RtfDataSource*& dataSet, bool& canContinue)>;
using TRtfNewScanEvent =
    std::function<void(TRtfReport* sender, RtfDataSource* dataSet, TRtfScanInfoItem* info, bool& canContinue)>;
using TRtfDataSetMoveEvent = TRtfNewScanEvent;
using TRtfDataSetEvent = std::function<void(TRtfReport* sender, RtfDataSource* dataSet, TRtfScanInfoItem* info)>;

// Fills an RTF template: bracketed labels are replaced by values, sections repeat over datasets.
class TRtfReport : public QObject {
    Q_OBJECT
public:
    // Separators between records and groups, by code 0..4.
    static const char* const BreakTexts[5];
    static constexpr int MaxNesting = 5;
    static constexpr int LabelSearchLength = 1024;
    // Larger templates are refused: a print form is a few pages, and one that is not must not
    // take every workstation that prints it down with it.
    static constexpr qint64 MaxTemplateSize = 64 * 1024 * 1024;

    explicit TRtfReport(QObject* owner = nullptr);
    ~TRtfReport() override;

    QString InFileName() const { return m_inFileName; }
    void setInFileName(const QString& name) { m_inFileName = name; }
    QString OutFileName() const { return m_outFileName.isEmpty() ? m_generatedName : m_outFileName; }
    void setOutFileName(const QString& name);

    TRtfSymbolsContainer& Symbols() { return m_symbols; }
    const TRtfSymbolsContainer& Symbols() const { return m_symbols; }
    void setSymbols(const TRtfSymbolsContainer& symbols) { m_symbols.Assign(symbols); }
    QStringList& NamesTranslator() { return m_translator; }
    void setNamesTranslator(const QStringList& lines) { m_translator = lines; }
    bool EnableTranslator() const { return m_enableTranslator; }
    void setEnableTranslator(bool on) { m_enableTranslator = on; }
    bool UseUnicode() const { return m_useUnicode; }
    void setUseUnicode(bool on) { m_useUnicode = on; }
    TRtfStatusInfo Status() const { return m_status; }
    bool Active() const { return m_active; }
    bool Aborted() const { return m_aborted; }
    int Page() const { return m_page; }
    void setPage(int page) { m_page = qMax(0, page); }
    int AutoIncrement() const { return m_autoIncrement; }
    void setAutoIncrement(int value) { m_autoIncrement = qMax(0, value); }

    // Folder of the generated files, with a trailing "/": the one set here, else the program's
    // private temporary folder. Raises the temporary-folder error when none can be had.
    QString TemporaryDir() const;
    void setTemporaryDir(const QString& dir);

    // The innermost open section, or none.
    TRtfScanInfoItem* CurrentScan() const { return m_frames.empty() ? nullptr : m_frames.back().get(); }

    TRtfUnknownLabelEvent UnknownLabel;
    TRtfGetFieldValueEvent GetFieldValue;
    TRtfGetDatasetByName GetDatasetByName;
    TRtfNewScanEvent OnNewScan;
    TRtfDataSetMoveEvent DoFirst;
    TRtfDataSetMoveEvent DoNext;
    TRtfDataSetEvent OnGroupBegin;
    TRtfDataSetEvent OnFooter;
    TRtfDataSetEvent OnGroupEnd;
    TRtfDataSetEvent OnScanComplete;
    TRtfDataSetEvent AfterScroll;
    // Page headers and footers repeat on every page of the document: a label there that reads a
    // record's field is filled only when this says the document is about that record alone (else
    // it stays empty); unset, every field label is filled.
    std::function<bool(const TRtfField& field)> HeaderFieldFilled;
    // True while the labels of a page header or footer are filled.
    bool InPageHeader() const { return m_inHeader; }

    // How the shell is asked to "open" or "print" a file; replaceable (tests, other desktops).
    using ShellHandler = std::function<void(const QString& verb, const QString& fileName)>;
    ShellHandler Shell;
    static void desktopShell(const QString& verb, const QString& fileName);

    virtual void Execute(const QString& outFile = QString());
    virtual void ExecuteAndShow(int mode, const QString& outFile = QString());
    // Mode 1 prints, 0 and 2..4 open.
    virtual void ShowResult(int mode, const QString& fileName = QString());
    virtual void Abort() { m_aborted = true; }
    virtual bool IsSymbolLabel(const QString& name) const;
    virtual QString GetSymbolText(const QString& name, const QStringList& params);
    virtual bool IsFieldLabel(const QString& name);
    virtual QString GetFieldText(const QString& name, const QStringList& params);
    virtual TRtfField FindLabelField(const QString& name);

    void RegisterOwnerDatasets(QObject* owner);
    int RegisterDataset(RtfDataSource* dataSet, const QString& name = QString());
    // A client dataset of the data module (the engine keeps an adapter for it).
    int RegisterDataset(data::DataSet* dataSet, const QString& name = QString());
    RtfDataSource* DatasetByName(const QString& name) const;
    const TRtfDataSetInfoItem& DatasetInfo(int index) const;
    int DatasetCount() const { return int(m_registry.size()); }

    QString TranslateName(const QString& name) const;
    QString TranslateTableName(const QString& name) const;

    // Return the placeholder and keep the raw RTF that replaces it in the output.
    QString BarcodeCode(const QString& text);
    QString PictureCode(const QString& fileName, double widthMm, int scalePercent, double heightMm);

    // Value of a key=value entry of a label's parameter list (keys ignore case), or a null string.
    static QString paramValue(const QStringList& params, const QString& key);
    // RTF text of a label to plain text, and a value to RTF text.
    static QString unescapeLabel(QByteArrayView rtf);
    static QByteArray escapeValue(const QString& value, bool useUnicode);

private:
    struct ScanResult;
    void loadTemplate();
    void run();
    void mainPass();
    QByteArray fillHeaderLabels(QByteArrayView header);
    ScanResult scanText(QByteArray text, qsizetype from, int first);
    int sectionLabel(const QString& label, int first, int last);
    QString evaluateLabel(const QString& label);
    int openSection(const QString& label, const QStringList& params, int first, int last);
    int paragraphEndAfter(int token) const;
    int nextVisibleText(int token) const;
    bool findSectionEnd(TRtfScanInfoItem* frame, int from, bool lookForFooter);
    void moveNext(TRtfScanInfoItem* frame);
    bool atEnd(const TRtfScanInfoItem* frame) const;
    bool startsGroupByCount(const TRtfScanInfoItem* frame) const;
    bool startsGroup(const TRtfScanInfoItem* frame) const;
    void closeFrame();
    void fire(const TRtfDataSetEvent& event, TRtfScanInfoItem* frame);
    RtfDataSource* lookupDataset(const QString& table, bool& cancelled);
    void write(QByteArrayView bytes);
    void flush();
    void noteJump(int target, TRtfScanInfoItem* frame = nullptr);
    [[noreturn]] void fail(const QString& message);

    QString m_inFileName;
    QString m_outFileName;
    QString m_generatedName;
    TRtfSymbolsContainer m_symbols;
    QStringList m_translator;
    bool m_enableTranslator = true;
    bool m_useUnicode = false;
    TRtfStatusInfo m_status = stInactive;
    bool m_active = false;
    bool m_aborted = false;
    bool m_inHeader = false;
    int m_page = 1;
    int m_autoIncrement = 1;
    mutable QString m_tempDir;
    std::vector<TRtfDataSetInfoItem> m_registry;
    std::vector<std::unique_ptr<RtfDataSource>> m_adapters;
    std::vector<std::unique_ptr<TRtfScanInfoItem>> m_frames;

    // State of one run.
    QByteArray m_buffer;
    QList<RtfToken> m_tokens;
    std::vector<int> m_paragraphEnd; // per token: the paragraph end after it
    std::vector<char> m_hidden;      // per token: inside a {\* ...} group, not document text
    int m_current = 0;
    int m_jump = -1;
    bool m_skipParagraphMark = false;
    QByteArray m_pendingRtf;
    QString m_instancePrefix;
    int m_fileCounter = 0;
    QFile m_out;
    QByteArray m_outBuffer;
    // Field and symbol labels of this run, parsed once: lists repeat the same labels for every row.
    struct CachedLabel {
        QString name;
        QStringList params;
        RtfDataSource* dataSet = nullptr; // set for field labels
        QString table;
        QString field;
    };
    QHash<QString, CachedLabel> m_labelCache;
    QHash<QByteArray, QString> m_unescaped; // label text as written -> as read
};

} // namespace valdrin::reports

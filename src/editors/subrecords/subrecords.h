#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace valdrin::data {
class DataSet;
class TDane;
} // namespace valdrin::data

namespace valdrin::controls {
class TDBAdvGrid;
}

namespace valdrin::editors {

class TFormTemplate;

// The row cards of a person's histories, of a house's insurances and ownership and of a vehicle's
// insurances: one small modal card per row, all built by TEdytorPodrekordu from the descriptions
// below.
enum class SubRecord {
    Funkcje,          // TEdytorFunkcji
    HistoriaPobytu,   // TEdytorHistoriiPobytu
    MiejscaPracy,     // TEdytorMiejscPracy
    Certyfikaty,      // TEdytorCertyfikaty
    ProfesjeCzasowe,  // TEdytorProfesjeCzasowe
    StudiaKariera,    // TEdytorStudiaKariera
    StudiaPublikacje, // TEdytorStudiaPublikacje
    Szkolenia,        // TEdytorSzkolen
    UbezpFilarI,      // TEdytorUbezpFilarI
    UbezpFilarII,     // TEdytorUbezpFilarII
    UbezpFilarIII,    // TEdytorUbezpFilarIII
    UbezpInne,        // TEdytorUbezpInne
    NFZ,              // TEdytorNFZ
    Wyroznienia,      // TEdytorWyroznien
    Upomnienia,       // TEdytorUpomnien
    Podroze,          // TEdytorPodrozy
    UbezpDomow,       // TEdytorUbezpDomow
    WlasnoscDomu,     // TEdytorWlasnosciDomu
    UbezpPojazdow,    // TEdytorUbezpPojazdow
};

enum class SubControl {
    Date,           // date edit
    Dictionary,     // dictionary combo (the field names its dictionary)
    Flag,           // check box "T"/"F"
    House,          // look-up of the open houses (ListaDomow) with a clear button
    Text,           // one line
    Memo,           // several lines
    FreeList,       // combo whose text is the value (working time, ZUS branch, title code, NFZ branch)
    Interpretation, // read-only memo: the meaning of the ZUS title code
    Certificate,    // unbound box: the name of the certificate a training gives
};

struct SubRecordField {
    QString column; // object name of the control (the column it edits)
    QString label;
    SubControl control = SubControl::Text;
    bool half = false; // shares its line with the next half-width field
};

struct SubRecordDef {
    SubRecord kind;
    QString form; // class name, also the card's object name (layouts, blocked fields)
    QString caption;
    QString page;
    QString table;
    QString parentKey;
    QString masterList; // the owner's list the card's Previous/Next walk
    bool dateCheck = false;
    int fixedType = -1; // IndTyp set on every entry (distinctions 0, reprimands 1)
    QString helpKeyword;
    QList<SubRecordField> fields;
};

const QList<SubRecordDef>& subRecordDefs();
const SubRecordDef& subRecordDef(SubRecord kind);
// The owner's module (13 persons; 11 houses for the house and vehicle rows): its rights apply.
int ownerModule(SubRecord kind);

// ---- free-value lists
QStringList workingTimes();
QStringList zusBranches(); // the 42 built-in branch names
QStringList nfzBranches(); // the 16 voivodeship branches
QStringList titleCodes();  // "10 10 00" … "10 50 24" (90)
// An empty item, the used values (blank ones skipped, each once), then the built-in names not
// among them.
QStringList freeValueItems(const QStringList& builtIn, const QStringList& used);
// The distinct values of a column (for the ZUS and NFZ lists); table and column are identifiers.
QStringList usedValues(data::TDane& dane, const QString& table, const QString& column);

// The meaning of a ZUS title code from "InterKod.ini" (program folder): three lines (title,
// pension digit, disability digit); empty when the code is empty or the file is missing.
QStringList interpretTitleCode(const QString& code, const QString& iniPath);
QString interKodPath();

// The superior of a house, "title names surname" with empty parts left out, cut to maxLength.
QString houseSuperior(data::TDane& dane, qint64 house, int maxLength);
// The person responsible for a community in the given house; without a house, only a community
// kept in one house has an answer.
QString communityResponsible(data::TDane& dane, qint64 community, qint64 house, int maxLength);

// ---- the owner's side

struct SubRecordRequest {
    SubRecordRequest(SubRecord k = SubRecord::Funkcje, qint64 parent = 0, qint64 row = 0)
        : kind(k)
        , parentId(parent)
        , rowId(row)
    {
    }
    SubRecord kind = SubRecord::Funkcje;
    qint64 parentId = 0; // the owner's Id (person, house, vehicle)
    qint64 rowId = 0;    // the row to edit; 0 adds one
    int dotyczy = 0;     // ownership: 0 land, 1 building
    // Runs on the opened (or inserted) row after the parent key is set, before the card shows:
    // prefills (publication authors, a training's reserved certificate Id).
    std::function<void(data::DataSet& row)> prepare;
    // The prepared values are the user's own input (the certificate named on the training card):
    // OK writes the row even when nothing more was typed.
    bool preparedIsInput = false;
    // The list the card walks and that is reopened afterwards; default the kind's list.
    data::DataSet* master = nullptr;
    // What the row's writes are called in the owner's Anuluj question; default the card's page.
    QString label;
};

// Opens the row card modally inside the owner card's transaction: the row is opened (or
// inserted), the parent key set, the card shown; OK posts without committing and sets the owner's
// detail-changed flag, Cancel leaves nothing. Afterwards the list is reopened for the owner and
// put on the row (a new row: its Id), and the table's dataset is closed. True when OK posted.
bool openSubRecord(TFormTemplate& owner, const SubRecordRequest& request);
// The template's delete question and statement for the grid's current row of a kind's table.
bool deleteSubRecord(TFormTemplate& owner, SubRecord kind, controls::TDBAdvGrid* grid, qint64 parentId);

} // namespace valdrin::editors

#pragma once
#include "register/filtercriteria.h"
#include "register/sqlcondition.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QUrl;

namespace Ui {
class TFilterEditor;
}

namespace valdrin::data {
class DataSet;
class TDane;
} // namespace valdrin::data

namespace valdrin::browse {

class TFilterFieldEditor;

// "Filtracja zaawansowana": the criteria of the current module's main table shown as a page of
// linked sentences, edited condition by condition, saved to and opened from files, and kept in the
// history of the last nine accepted criteria. OK hands the condition with its values bound.
class TFilterEditor : public QDialog {
    Q_OBJECT
public:
    static inline const QString DeleteQuestion = QStringLiteral("Czy napewno usunąć wybrane kryterium?");
    static inline const QString ClearHistoryQuestion =
        QStringLiteral("Czy na pewno wyczyścić historię warunków filtracji?");
    static inline const QString BadScript = QStringLiteral("Niepoprawny skrypt.");

    explicit TFilterEditor(QWidget* parent = nullptr);
    ~TFilterEditor() override;

    // The table panel's filter: shows the editor on the module's main dataset; true on OK with the
    // condition in `condition`.
    static bool run(data::DataSet* main, data::TDane* dane, QWidget* parent, data::SqlCondition* condition);

    // Builds the field tree, starts new criteria, shows the page and loads the history. An empty
    // prefix means "T.". The data module serves the dictionaries of reference fields (may be null).
    void initialise(data::DataSet& main, const QString& prefix, data::TDane* dane = nullptr);

    data::SqlCondition whereText() const;
    const data::filter::Criteria& criteria() const { return m_criteria; }
    QString pageText() const { return m_page; }
    TFilterFieldEditor* fieldEditor() const { return m_fieldEditor; }
    // The folder of the history (the common data folder unless set).
    void setHistoryFolder(const QString& folder);
    const data::filter::History& history() const { return *m_history; }

    // What a click on the page does ("#A1", "#E2G1", "#D2G1", "#N").
    void dispatchLink(const QUrl& url);
    void addCondition(int groupId);
    void editCondition(int id, int groupId);
    void deleteCondition(int id, int groupId);
    void renameCriteria();

    // Files: true when written / taken over (a refused file has shown "Niepoprawny skrypt.").
    bool saveFile(const QString& path);
    bool openFile(const QString& path);

    // History list commands; rows count from the newest.
    void openHistory(int row);
    void renameHistory(int row);
    void clearHistory();
    void refreshHistory();

    // The modal steps, replaceable so that the whole editor can be driven without a user.
    std::function<bool(TFilterFieldEditor&)> execFieldEditor;
    std::function<std::optional<QString>(const QString& current)> askTitle;
    std::function<QString(bool save)> chooseFile;

public slots:
    void BtnOKClick();
    void BtnZapiszClick();
    void BtnOtworzClick();
    void BtnPomocClick();

private:
    void render();
    bool takeOver(const QByteArray& xml);

    Ui::TFilterEditor* ui;
    TFilterFieldEditor* m_fieldEditor;
    data::filter::Criteria m_criteria;
    std::unique_ptr<data::filter::History> m_history;
    QString m_table;
    QString m_page;
    QString m_historyFolder;
};

} // namespace valdrin::browse

#pragma once
#include "editors/common/tformtemplate.h"
#include "editors/subrecords/subrecords.h"

#include <QComboBox>
#include <QHash>

class QLineEdit;
class QPlainTextEdit;

namespace valdrin::data {
class FieldLink;
}

namespace valdrin::editors {

// A combo box whose text is the column's value: the items only offer the usual values. Showing a
// value that is not among the items adds it (for as long as the card lives).
class TFreeValueCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit TFreeValueCombo(QWidget* parent = nullptr);

    data::DataSet* dataSource() const;
    void setDataSource(data::DataSet* dataSet);
    QString dataField() const;
    void setDataField(const QString& name);
    void setItems(const QStringList& items);
    void showField();

signals:
    // The user chose or typed a value (already written into the column).
    void valueChosen(const QString& text);

private:
    void write(const QString& text);

    data::FieldLink* m_link;
    bool m_showing = false;
};

// The row card of one kind (functions, stays, insurances, …): one page with the controls of the
// kind's columns, built from its description with fixed geometry so that a saved layout can move
// them by name. The owner opens it through openSubRecord().
class TEdytorPodrekordu : public TFormTemplate {
    Q_OBJECT
public:
    TEdytorPodrekordu(SubRecord kind, const CardContext& context, QWidget* parent = nullptr);
    ~TEdytorPodrekordu() override;

    SubRecord kind() const { return m_kind; }
    const SubRecordDef& definition() const { return m_def; }
    QWidget* page() const { return m_page; }
    QWidget* control(const QString& column) const { return m_controls.value(column.toLower()); }
    TFreeValueCombo* freeList(const QString& column) const;
    QLineEdit* certificateBox() const { return m_certificate; }
    QPlainTextEdit* interpretationMemo() const { return m_interpretation; }
    // Where "InterKod.ini" is read from (the program folder unless set).
    void setInterKodPath(const QString& path) { m_interKod = path; }
    // The prefilled values count as a change (OK writes them).
    void setPreparedIsInput(bool on) { m_preparedIsInput = on; }

    void ValidateRecord(bool& ok) override;
    void EnterNewRecord() override;
    bool IsModified() override;
    void BeforeSave() override;

    // After OK closed the card: the training's certificate step.
    void afterAccepted();

public slots:
    void BtnUsunDomClick();

protected:
    void showSequence() override;

private:
    void buildPage();
    void fillFreeLists();
    void onFieldChanged(int field);
    void showInterpretation(const QString& code);
    QString certificateName() const;

    SubRecord m_kind;
    const SubRecordDef& m_def;
    QWidget* m_page = nullptr;
    QHash<QString, QWidget*> m_controls; // by lower-case column
    QLineEdit* m_certificate = nullptr;
    QString m_certificateShown;
    QPlainTextEdit* m_interpretation = nullptr;
    QString m_interKod;
    bool m_entering = false;
    bool m_preparedIsInput = false;
};

} // namespace valdrin::editors

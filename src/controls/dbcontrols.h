#pragma once
#include "dataset/fieldlink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

namespace valdrin::controls {

// The data-aware controls of the cards. Each binds to one field of a dataset through a FieldLink
// (dataSource + dataField), starts editing on the first change the user makes, writes its
// contents back when it loses the focus or when the dataset asks (post, scroll), and shows the
// stored value again on Escape. A value the field refuses is reported and the control keeps the
// user's text and the focus for correction.

// Single-line text.
class TDBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool dataReadOnly READ isDataReadOnly WRITE setDataReadOnly)
    Q_PROPERTY(bool capitalizeFirst READ capitalizeFirst WRITE setCapitalizeFirst)
public:
    explicit TDBEdit(QWidget* parent = nullptr);

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }
    bool isDataReadOnly() const { return m_link->isReadOnly(); }
    void setDataReadOnly(bool on) { m_link->setReadOnly(on); }
    // The typed character becomes upper case when the edit is empty or the caret is at its start.
    bool capitalizeFirst() const { return m_capitalize; }
    void setCapitalizeFirst(bool on) { m_capitalize = on; }

    // Writes the text into the field; false (box shown) when the field refuses it.
    bool updateData();
    void showField();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    data::FieldLink* m_link;
    bool m_capitalize = false;
    bool m_showing = false;
};

// Flag field: checked stores "T", unchecked "F".
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool dataReadOnly READ isDataReadOnly WRITE setDataReadOnly)
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }
    bool isDataReadOnly() const { return m_link->isReadOnly(); }
    void setDataReadOnly(bool on);
    QString valueChecked() const { return m_checked; }
    QString valueUnchecked() const { return m_unchecked; }

    void showField();

protected:
    void nextCheckState() override;

private:
    data::FieldLink* m_link;
    QString m_checked = QStringLiteral("T");
    QString m_unchecked = QStringLiteral("F");
};

// Multi-line text (memo fields and long texts).
class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(bool dataReadOnly READ isDataReadOnly WRITE setDataReadOnly)
public:
    explicit TDBMemo(QWidget* parent = nullptr);

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }
    bool isDataReadOnly() const { return m_link->isReadOnly(); }
    void setDataReadOnly(bool on) { m_link->setReadOnly(on); }

    bool updateData();
    void showField();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    data::FieldLink* m_link;
    bool m_showing = false;
};

// Read-only text of a field (its display text).
class TDBText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit TDBText(QWidget* parent = nullptr);

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }

    void showField();

private:
    data::FieldLink* m_link;
};

// A picture of a field (photo, signature): a binary field holds the image itself, a text field a
// path (or a stored-file reference the resolver turns into a local path). Only images are ever
// decoded, and only up to a size limit; anything else shows nothing.
class TDBImage : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    static constexpr int MaxSide = 8000;         // pixels
    static constexpr qint64 MaxBytes = 32 << 20; // file size

    explicit TDBImage(QWidget* parent = nullptr);

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }
    // Stored text → local file (the data module's stored files); identity when unset.
    void setPathResolver(std::function<QString(const QString&)> resolver) { m_resolve = std::move(resolver); }

    // Decodes an image within the limits; a null image for anything else.
    static QImage readImage(const QString& path, QString* error = nullptr);
    static QImage readImage(const QByteArray& bytes, QString* error = nullptr);
    // Puts a picture file into the field (its bytes, or its path for a text field); false with the
    // reason when the file is not an image within the limits or the field cannot be changed.
    bool loadFromFile(const QString& path, QString* error = nullptr);
    bool hasPicture() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }

    void showField();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScaled();

    data::FieldLink* m_link;
    std::function<QString(const QString&)> m_resolve;
    QImage m_image;
};

// Look-up combo over a list dataset (e.g. the open houses `ListaDomow`): the field stores the
// key of the chosen row, the list shows its text; only listed rows can be chosen.
class TDBLookupCombo : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString keyField READ keyField WRITE setKeyField)
    Q_PROPERTY(QString listField READ listField WRITE setListField)
public:
    explicit TDBLookupCombo(QWidget* parent = nullptr);

    data::DataSet* dataSource() const { return m_link->dataSet(); }
    void setDataSource(data::DataSet* dataSet) { m_link->setDataSet(dataSet); }
    QString dataField() const { return m_link->fieldName(); }
    void setDataField(const QString& name) { m_link->setFieldName(name); }
    data::FieldLink* fieldLink() const { return m_link; }
    bool isDataReadOnly() const { return m_link->isReadOnly(); }
    void setDataReadOnly(bool on) { m_link->setReadOnly(on); }

    void setListSource(data::DataSet* list);
    data::DataSet* listSource() const { return m_list; }
    QString keyField() const { return m_keyField; }
    void setKeyField(const QString& name) { m_keyField = name; }
    QString listField() const { return m_listField; }
    void setListField(const QString& name) { m_listField = name; }

    // Reads the list dataset's rows again (opens it when closed).
    void reloadList();
    void showField();

private:
    void onActivated(int index);

    data::FieldLink* m_link;
    QPointer<data::DataSet> m_list;
    QString m_keyField = QStringLiteral("Id");
    QString m_listField = QStringLiteral("Nazwa");
    bool m_showing = false;
};

// Binds every data-aware control under `root` whose data field is set (and whose data source is
// not set to another dataset) to `dataSet`; the combo boxes also get the list service.
void bindDataControls(QWidget* root, data::DataSet* dataSet);
// The data field of a data-aware control (empty for any other widget).
QString dataFieldOf(const QWidget* w);
// Its field link (nullptr for any other widget).
data::FieldLink* fieldLinkOf(const QWidget* w);
// Writes the pending text of every data-aware control under `root`; false when one refused.
bool updateDataControls(QWidget* root);
// Makes a data-aware control read-only (or writable again).
void setControlReadOnly(QWidget* w, bool on);

} // namespace valdrin::controls

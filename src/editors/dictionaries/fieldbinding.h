#pragma once
#include <QString>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace valdrin::data {
class DataSet;
class FieldLink;
} // namespace valdrin::data

namespace valdrin::editors {

// Plain widgets bound to one field of a dataset through a field link (parented to the widget):
// they show the stored value, put the dataset into edit state on the first change and write their
// contents back when they lose the focus or the dataset posts.
data::FieldLink* bindLineEdit(QLineEdit* edit, data::DataSet* dataSet, const QString& field);
data::FieldLink* bindMemo(QPlainTextEdit* memo, data::DataSet* dataSet, const QString& field);
// A flag field: checked stores "T", unchecked "F".
data::FieldLink* bindCheckBox(QCheckBox* box, data::DataSet* dataSet, const QString& field);

} // namespace valdrin::editors

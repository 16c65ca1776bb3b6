#pragma once
#include "dataset/gridfile.h"

#include <QColor>
#include <QFont>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace valdrin::browse {

// A colour box: shows its colour (an invalid colour is "the grid's own") and offers another on a click.
class ColourBox : public QToolButton {
    Q_OBJECT
public:
    explicit ColourBox(QWidget* parent = nullptr);
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);
    std::function<std::optional<QColor>(const QColor& start)> chooseColour; // default: the colour dialog

signals:
    void colourChosen();

private:
    QColor m_colour;
};

// The window of the table-definition editor: opens a column layout file (".grid") of the table
// panels, shows its columns in a preview grid without data, edits every property of a column and
// of its title, adds, removes and reorders columns and saves the result under any name. It never
// touches a database.
class TEdytorTabel : public QWidget {
    Q_OBJECT
public:
    explicit TEdytorTabel(QWidget* parent = nullptr);

    static const QString SampleText; // "abc def 123 ąęł"

    // The dialogs, replaceable (tests). An empty file name or no value means cancelled.
    std::function<QString(const QString& startDir)> chooseOpenFile;
    std::function<QString(const QString& startDir, const QString& proposed)> chooseSaveFile;
    std::function<std::optional<QFont>(const QFont& start)> chooseFont;

    const QList<data::GridColumn>& columns() const { return m_columns; }
    void setColumns(const QList<data::GridColumn>& columns); // replaces them and rebuilds the list

    QListWidget* ListaKolumn() const { return m_list; }
    QComboBox* Alignment() const { return m_alignment; }
    ColourBox* Color() const { return m_colour; }
    QLabel* FontSample() const { return m_fontSample; }
    QPushButton* FontButton() const { return m_fontButton; }
    QLineEdit* FieldName() const { return m_fieldName; }
    QCheckBox* Visible() const { return m_visible; }
    QSpinBox* Width() const { return m_width; }
    QComboBox* TitleAlignment() const { return m_titleAlignment; }
    ColourBox* TitleColor() const { return m_titleColour; }
    QLabel* TitleFontSample() const { return m_titleFontSample; }
    QPushButton* TitleFontButton() const { return m_titleFontButton; }
    QLineEdit* Caption() const { return m_caption; }
    QTableWidget* Siatka() const { return m_grid; }

    // Index of the selected line, -1 when none.
    int selectedColumn() const;

public slots:
    void rebuildList(int select = 0);
    void showSelected();
    void applySelected();
    void DodajKolumneClick();
    void UsunKolumneClick();
    void OtworzClick();
    void ZapiszClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPreview();
    void selectLine(int row); // without showing
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    void pickFont(QLabel* sample, data::GridFont& font);
    QFont fontOf(const data::GridFont& font) const;
    static void showSample(QLabel* sample, const QFont& font, const QColor& colour);

    QList<data::GridColumn> m_columns;
    // The fonts the samples stand for, kept as the layout writes them so that showing and applying
    // an untouched column changes nothing.
    data::GridFont m_sampleFont;
    data::GridFont m_titleSampleFont;
    QString m_lastFile;
    bool m_busy = false; // showing or applying

    QListWidget* m_list;
    QComboBox* m_alignment;
    ColourBox* m_colour;
    QLabel* m_fontSample;
    QPushButton* m_fontButton;
    QLineEdit* m_fieldName;
    QCheckBox* m_visible;
    QSpinBox* m_width;
    QComboBox* m_titleAlignment;
    ColourBox* m_titleColour;
    QLabel* m_titleFontSample;
    QPushButton* m_titleFontButton;
    QLineEdit* m_caption;
    QTableWidget* m_grid;
};

} // namespace valdrin::browse

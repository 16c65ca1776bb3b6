#pragma once
#include <QDialog>
#include <QFont>
#include <QPair>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QMenu;

namespace Ui {
class TConfiguration;
}

namespace valdrin::data {
class AppSettings;
}

namespace valdrin::shell {

// The options window "Konfiguracja": eight pages over the workstation settings and the shared
// values. Showing it moves an older per-workstation names choice into the shared names pattern;
// "OK" stores every page, "Anuluj" nothing.
class TConfiguration : public QDialog {
    Q_OBJECT
public:
    explicit TConfiguration(data::AppSettings& settings, QWidget* parent = nullptr);
    ~TConfiguration() override;

    // The font dialogue ("Zmień czcionkę"); tests replace it. Nothing: the user cancelled.
    std::function<std::optional<QFont>(const QFont& current, QWidget* parent)> chooseFont;

    QFont editorFont() const { return m_editorFont; }
    QFont tableFont() const { return m_tableFont; }

    // Fixed rows of the "Skróty klawiszowe" page.
    static const QList<QPair<QString, QString>>& mainWindowShortcuts();
    static const QList<QPair<QString, QString>>& editorShortcuts();
    // Items of the two print-action lists.
    static const QStringList& printActions();

public slots:
    void BtnOKClick();
    void BtnAnulujClick();
    void BtnCzcionkaEdytoraClick();
    void BtnCzcionkaTabeliClick();
    void CbZaznaczDatyClick(bool checked);
    void OznAllClick(bool checked);
    void EdImionaContextPopup(const QPoint& pos);
    void MenuImionaClick(QAction* item);
    void MenuOznaczenieClick(QAction* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void setSample(bool editor, const QFont& font);
    void markNameItems();
    void markTokenItems();
    void alignComponents();
    void setDateRadios(int which); // -1 none, 0 entry, 1 novitiate
    QComboBox* statusList(int index) const;

    Ui::TConfiguration* ui;
    data::AppSettings& m_settings;
    QMenu* m_namesMenu = nullptr;
    QMenu* m_tokenMenu = nullptr;
    QFont m_editorFont;
    QFont m_tableFont;
};

// Shows the options window modally, then saves the workstation settings whichever button closed
// it. True when it was closed with "OK".
bool showConfiguration(data::AppSettings& settings, QWidget* parent = nullptr);

} // namespace valdrin::shell

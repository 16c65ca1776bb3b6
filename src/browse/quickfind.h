#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QTimer;
class QWidget;

namespace valdrin::browse {

class BrowseGrid;

// Incremental search typed into a grid: the text grows with every printable key, Backspace takes the
// last character away, and the first row whose value in the current column's field starts with the
// text (ignoring case) becomes current. The text is forgotten when `KeyTimer` fires after the last key.
class QuickFinder : public QObject {
    Q_OBJECT
public:
    // `box` shows the text; `keyTimer` is the form's `KeyTimer` (its interval is the clear delay).
    QuickFinder(BrowseGrid* grid, QLineEdit* box, QTimer* keyTimer, QObject* parent = nullptr);

    // Pick dialogs show the box all the time; panels slide it in while a text is typed.
    void setBoxAlwaysShown(bool on);
    void setBeepWhenNotFound(bool on) { m_beep = on; }
    // Called with the text after each key; returning true means the text was taken (an IDN) and
    // is cleared without searching.
    std::function<bool(const QString& text)> onText;

    // Handles a key typed in the grid; false when the key is not a quick-find key.
    bool keyPress(QKeyEvent* e);
    QString text() const { return m_text; }
    void setText(const QString& text); // as if typed: searches
    void clear();                      // empties the text, hides the box (KeyTimer's work)
    bool boxShown() const;

private:
    void textChanged();
    void showBox();
    void hideBox();
    void search();

    BrowseGrid* m_grid;
    QPointer<QLineEdit> m_box;
    QTimer* m_keyTimer;
    QTimer* m_slide;
    QString m_text;
    int m_slideStep = 0;
    bool m_alwaysShown = false;
    bool m_beep = true;
};

} // namespace valdrin::browse

#pragma once
#include "reports/addressprint.h"

#include <QWidget>

namespace valdrin::printing {

// A small picture of what the addressing run will print, drawn by the same code that prints it:
// a whole sheet with its envelope or labels outlined, or one envelope on its own. The wizard shows
// it beside its choices, so the picture follows every change of kind, size and placement.
class SheetIllustration : public QWidget {
    Q_OBJECT
public:
    enum class View { Sheet, SingleObject };

    explicit SheetIllustration(QWidget* parent = nullptr);

    void setSheets(reports::AddressSheets sheets, View view);
    const reports::AddressSheets& sheets() const { return m_sheets; }
    View view() const { return m_view; }
    // A picture beside a choice: the chosen one is framed, the other drawn faded (it stays clickable).
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    // Where the sheet (or the single object) lands in widget pixels, and the widget-pixel rectangle
    // of object `index` on it; tests and the click handling read them.
    QRectF paperRect() const;
    QRectF objectRectInWidget(int index) const;

    QSize sizeHint() const override { return {220, 160}; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSizeF paperSizeMm() const;
    double scale() const; // widget pixels per millimetre

    reports::AddressSheets m_sheets = reports::AddressSheets::labels({}, {});
    View m_view = View::Sheet;
    bool m_chosen = true;
};

// The sample address the pictures show.
QList<reports::Address> sampleAddresses(int count);

} // namespace valdrin::printing

/*
 * Builds the module bar on the left of the main window: a fixed-width column of self-painted
 * buttons under bold group headers, all inserted above one trailing stretch so they pack at the
 * top. Each item draws its own icon, wrapped caption and highlight, and the bar turns a click into
 * its itemClicked signal carrying the item's action name. The bar keeps its items in creation
 * order, and lookups and highlighting walk that list.
 */
#include "shell/modulebar.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace valdrin::shell {

namespace {
constexpr int ItemHeight = 40;
constexpr int IconSize = 32;
constexpr int Margin = 4;
} // namespace

ModuleBarItem::ModuleBarItem(const QIcon& icon, const QString& caption, const QString& actionName, QWidget* parent)
    : QAbstractButton(parent)
    , m_action(actionName)
{
    setIcon(icon);
    setText(caption);
    setToolTip(caption);
    // The status bar tells the user what a click does; the action's name stays the item's help
    // text for the program's own use.
    setStatusTip(QStringLiteral("Otwiera moduł „%1”").arg(QString(caption).remove(QLatin1Char('&'))));
    setWhatsThis(actionName);
    setObjectName(actionName + QStringLiteral("Item"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void ModuleBarItem::setHighlighted(bool on)
{
    if (m_highlighted != on) {
        m_highlighted = on;
        update();
    }
}

// Large icon above its caption; the caption wraps at word boundaries within the bar's width.
int ModuleBarItem::heightForWidth(int w) const
{
    // The caption wraps inside a margin on each side and never narrower than 20 pixels; the
    // 1000-pixel height only bounds the measuring. Example: w=121 gives a wrap width of 113, and a
    // two-line caption 30 pixels high gives max(40, 32+30+12) = 74.
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, std::max(20, w - 2 * Margin), 1000),
                                               Qt::TextWordWrap | Qt::AlignHCenter, text());
    return std::max(ItemHeight, IconSize + r.height() + 3 * Margin);
}

QSize ModuleBarItem::sizeHint() const
{
    // 121 is the bar's fixed width, so the hinted height is what the caption needs in the bar.
    return {121, heightForWidth(121)};
}

void ModuleBarItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    QRect r = rect().adjusted(1, 1, -1, -1);
    // A pressed item looks like a highlighted one; hover alone gets the highlight colour at alpha
    // 60 of 255.
    if (m_highlighted || isDown()) {
        p.fillRect(r, pal.color(QPalette::Highlight));
    } else if (m_hover) {
        QColor c = pal.color(QPalette::Highlight);
        c.setAlpha(60);
        p.fillRect(r, c);
    }
    const QRect iconRect((width() - IconSize) / 2, Margin, IconSize, IconSize);
    icon().paint(&p, iconRect);
    // The text area starts one margin below the icon and runs to the item's bottom edge.
    const QRect textRect(Margin, iconRect.bottom() + Margin, width() - 2 * Margin,
                         height() - iconRect.bottom() - Margin);
    p.setPen(m_highlighted || isDown() ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    p.drawText(textRect, Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap, text());
}

void ModuleBarItem::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void ModuleBarItem::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

ModuleBar::ModuleBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ModuleBar"));
    setFixedWidth(121);
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays last: groups and items are inserted at count()-1, above it, so they stay
    // packed at the top.
    m_layout->addStretch(1);
}

void ModuleBar::addGroup(const QString& caption)
{
    auto* header = new QLabel(caption, this);
    // The layout count at insertion differs for each group, so each header gets its own name.
    header->setObjectName(QStringLiteral("Group") + QString::number(m_layout->count()));
    header->setMargin(4);
    QFont f = header->font();
    f.setBold(true);
    header->setFont(f);
    header->setFrameShape(QFrame::StyledPanel);
    header->setAutoFillBackground(true);
    header->setBackgroundRole(QPalette::Button);
    m_layout->insertWidget(m_layout->count() - 1, header);
}

ModuleBarItem* ModuleBar::addItem(const QIcon& icon, const QString& caption, const QString& actionName)
{
    auto* item = new ModuleBarItem(icon, caption, actionName, this);
    m_layout->insertWidget(m_layout->count() - 1, item);
    m_items.append(item);
    // The action name is captured by value, so the signal still carries it after the caller's
    // string is gone.
    connect(item, &QAbstractButton::clicked, this, [this, actionName] { emit itemClicked(actionName); });
    return item;
}

ModuleBarItem* ModuleBar::item(const QString& actionName) const
{
    // With duplicate action names the first item added wins; nullptr when none matches.
    for (ModuleBarItem* i : m_items)
        if (i->actionName() == actionName)
            return i;
    return nullptr;
}

void ModuleBar::clearHighlight()
{
    for (ModuleBarItem* i : m_items)
        i->setHighlighted(false);
}

void ModuleBar::highlight(const QString& actionName)
{
    // One pass sets the matching item and clears every other one.
    for (ModuleBarItem* i : m_items)
        i->setHighlighted(i->actionName() == actionName);
}

void ModuleBar::setColour(const QColor& bar, const QColor& group, const QColor& text)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bar);
    // An invalid (default) colour leaves that palette role as it was, so a call with only the bar
    // colour keeps the headers and captions.
    if (group.isValid())
        pal.setColor(QPalette::Button, group);
    if (text.isValid()) {
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::ButtonText, text);
    }
    setPalette(pal);
}

} // namespace valdrin::shell

#pragma once
#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace valdrin::shell {

// One entry of the module bar: a large icon with its caption; its help text names the action it runs.
class ModuleBarItem : public QAbstractButton {
    Q_OBJECT
public:
    ModuleBarItem(const QIcon& icon, const QString& caption, const QString& actionName, QWidget* parent = nullptr);
    QString actionName() const { return m_action; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QString m_action;
    bool m_highlighted = false;
    bool m_hover = false;
};

// The module bar on the left of the main window: groups of items; a click runs the item's action.
class ModuleBar : public QWidget {
    Q_OBJECT
public:
    explicit ModuleBar(QWidget* parent = nullptr);
    void addGroup(const QString& caption);
    ModuleBarItem* addItem(const QIcon& icon, const QString& caption, const QString& actionName);
    QList<ModuleBarItem*> items() const { return m_items; }
    ModuleBarItem* item(const QString& actionName) const;
    void clearHighlight();
    void highlight(const QString& actionName);
    // Background of the bar; the group headers' background and the captions' colour when given.
    void setColour(const QColor& bar, const QColor& group = {}, const QColor& text = {});

signals:
    void itemClicked(const QString& actionName);

private:
    QVBoxLayout* m_layout;
    QWidget* m_group = nullptr;
    QList<ModuleBarItem*> m_items;
};

} // namespace valdrin::shell

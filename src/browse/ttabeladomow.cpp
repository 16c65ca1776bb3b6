/*
 * A browse panel with three views. For the first view only, it limits rows to those whose
 * T.Archiwum is 'F', and it adds no view condition of its own for the other two views.
 */
#include "browse/ttabeladomow.h"

#include <QComboBox>

namespace valdrin::browse {

TTabelaDomow::TTabelaDomow(QWidget* parent)
    : TTabelaGlowna(parent)
{
    setObjectName(QStringLiteral("TTabelaDomow"));
    setViewCaptions({QStringLiteral("Karty domów aktualnych"), QStringLiteral("Karty spełniające kryteria filtracji"),
                     QStringLiteral("Wszystkie karty")});
}

QString TTabelaDomow::ViewCondition()
{
    return Wyswietl()->currentIndex() == 0 ? QStringLiteral("T.Archiwum = 'F'") : QString();
}

} // namespace valdrin::browse

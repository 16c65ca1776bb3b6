#pragma once
#include "browse/ttabelaglowna.h"

namespace valdrin::browse {

// Families: the generic panel under its own name.
class TTabelaRodziny : public TTabelaGlowna {
    Q_OBJECT
public:
    explicit TTabelaRodziny(QWidget* parent = nullptr)
        : TTabelaGlowna(parent)
    {
        setObjectName(QStringLiteral("TTabelaRodziny"));
    }
};

} // namespace valdrin::browse

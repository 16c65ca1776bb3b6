#pragma once
#include "browse/ttabelaglowna.h"

namespace valdrin::browse {

// Religious houses: current houses first, the filtered view, then all of them.
class TTabelaDomow : public TTabelaGlowna {
    Q_OBJECT
public:
    explicit TTabelaDomow(QWidget* parent = nullptr);
    QString ViewCondition() override;
};

} // namespace valdrin::browse

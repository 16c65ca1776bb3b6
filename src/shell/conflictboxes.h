#pragma once
#include "register/conflictresolver.h"

namespace valdrin::shell {

// The write protocol's questions as the user sees them: "Przerwij"/"Ponów" for a record changed
// elsewhere, an error box for one deleted elsewhere.
class ConflictBoxes : public data::ConflictResolver {
public:
    bool overwriteChanged(const QString& text) override;
    void recordDeleted(const QString& text) override;
};

} // namespace valdrin::shell

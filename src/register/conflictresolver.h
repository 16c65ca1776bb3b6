#pragma once
#include <QString>

namespace valdrin::data {

// What the write protocol needs decided when a record meets another workstation's change. The data
// module only follows the answer; the window supplies the side that asks the user.
class ConflictResolver {
public:
    virtual ~ConflictResolver() = default;
    // The record was changed by someone else since it was read. True overwrites it with this
    // change; false keeps the other's values and drops this change.
    virtual bool overwriteChanged(const QString& text) = 0;
    // The record was deleted by someone else; this change cannot be written.
    virtual void recordDeleted(const QString& text) = 0;
};

} // namespace valdrin::data

#pragma once
#include <QString>

namespace valdrin::reports {

// An output written under a temporary name beside its target and put in its place only when
// complete: a failed or cancelled run keeps the old file and never leaves a partial one behind.
class ReplacingFile {
public:
    explicit ReplacingFile(const QString& target);
    ~ReplacingFile(); // removes the temporary file unless committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const QString& temporaryName() const { return m_temp; }
    const QString& target() const { return m_target; }
    // Replaces the target with the written file; false (target untouched or gone, temporary kept
    // until destruction) when that fails.
    bool commit();

private:
    QString m_target;
    QString m_temp;
    bool m_committed = false;
};

} // namespace valdrin::reports

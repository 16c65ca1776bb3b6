#pragma once
#include <QDateTime>

namespace valdrin {

// The one source of "now" for ages, jubilees, audit stamps and "today".
// Tests pin it with setFixed(); production code never calls QDateTime::currentDateTime() directly.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void setFixed(const QDateTime& when);
    static void reset();
};

} // namespace valdrin

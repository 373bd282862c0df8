#pragma once

#include <QString>

namespace batchconv::startup {

/** Something the user gave that no job will convert, and why: a failed line of the run's report. */
struct LeftOut
{
    QString name;
    QString reason; ///< "left out: ...", in the report's words

    bool operator==(const LeftOut &) const = default;
};

} // namespace batchconv::startup

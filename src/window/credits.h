#pragma once

#include <QString>

namespace batchconv {

/** The about line's credit: who made batchconv and where to reach them (the README says the same). */
inline const QString creditLine =
    QStringLiteral("batchconv by the batchconv developers <batchconv-dev@example.org>");

} // namespace batchconv

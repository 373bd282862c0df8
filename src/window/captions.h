#pragma once

#include <QString>

namespace batchconv {

/** The about line's invitation, shown at first and after every second click. */
inline const QString aboutInvitation = QStringLiteral("About: click here");

/** The about line's credit: who made batchconv and where to reach them (the README says the same). */
inline const QString creditLine =
    QStringLiteral("batchconv by the batchconv developers <batchconv-dev@example.org>");

/** The action button's caption at rest. */
inline const QString convertCaption = QStringLiteral("[Convert]");

} // namespace batchconv

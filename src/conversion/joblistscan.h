#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace batchconv::conversion {

/**
 * The entries of a job list in its CR LF form: the text in front of each CR LF, possibly empty.
 * Text after the last CR LF forms no entry.
 */
QStringList jobEntries(QStringView crlfText);

} // namespace batchconv::conversion

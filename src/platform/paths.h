#pragma once

#include <QString>
#include <QStringView>

namespace batchconv::paths {

/** The separator of this platform's paths. */
inline constexpr QChar nativeSeparator = u'/';

/** Appends name to folder, with a separator between them unless folder already ends in one. */
QString joinToFolder(const QString &folder, const QString &name);

/** The text up to and including its last native separator; empty when it holds none. */
QStringView folderPart(QStringView path);

/** The text after its last native separator; the whole text when it holds none. */
QStringView namePart(QStringView path);

/** Whether name matches pattern, where `*` stands for any run of characters and `?` for one. */
bool wildcardMatch(QStringView pattern, QStringView name);

/** Whether text holds one of the wildcards `*` and `?`. */
bool hasWildcard(QStringView text);

} // namespace batchconv::paths

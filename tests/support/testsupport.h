#pragma once

#include <QByteArray>
#include <QString>

namespace batchconv::test {

/** Writes bytes to path, creating its folders; fails the calling test on error. */
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace batchconv::test

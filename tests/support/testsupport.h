#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <initializer_list>
#include <optional>

namespace batchconv::test {

/** Writes bytes to path, creating its folders; fails the calling test on error. */
void writeFile(const QString &path, const QByteArray &bytes);

/**
 * While it lives, every converter this process starts has converterfaults.cpp preloaded, with the given
 * variables set for it (see that file for what they do); the environment is as it was once it ends.
 */
class ConverterFaults
{
public:
    ConverterFaults(std::initializer_list<QPair<QByteArray, QByteArray>> variables = {});
    ~ConverterFaults();
    ConverterFaults(const ConverterFaults &) = delete;
    ConverterFaults &operator=(const ConverterFaults &) = delete;

private:
    void set(const QByteArray &name, const QByteArray &value);

    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

} // namespace batchconv::test

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace batchconv::test {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

ConverterFaults::ConverterFaults(std::initializer_list<QPair<QByteArray, QByteArray>> variables)
{
    set("LD_PRELOAD", CONVERTERFAULTS_PATH);
    // A converter built with AddressSanitizer wants its runtime first among the loaded libraries.
    set("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    for (const auto &[name, value] : variables)
        set(name, value);
}

ConverterFaults::~ConverterFaults()
{
    // Backwards, so that a variable set twice ends as it was before the first.
    for (auto saved = m_saved.crbegin(); saved != m_saved.crend(); ++saved) {
        if (saved->second)
            qputenv(saved->first.constData(), *saved->second);
        else
            qunsetenv(saved->first.constData());
    }
}

void ConverterFaults::set(const QByteArray &name, const QByteArray &value)
{
    m_saved.append({name, qEnvironmentVariableIsSet(name.constData())
                              ? std::optional<QByteArray>(qgetenv(name.constData()))
                              : std::nullopt});
    qputenv(name.constData(), value);
}

} // namespace batchconv::test

#pragma once

#include "testsupport.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace batchconv::test {

/** The recording platform, with its program folder where a test put the converter (or did not). */
class ConverterPlatform : public RecordingPlatform
{
public:
    ConverterPlatform(QStringList arguments, QString programFolder) : RecordingPlatform(std::move(arguments))
    {
        programFolderOverride = std::move(programFolder);
    }
};

/** How the test converter stands in the program folder. */
enum class ConverterSetup { Present, Missing, NotExecutable };

/** Puts the test converter into folder under the converter's name, as setup says. */
void installFakeConverter(const QString &folder, ConverterSetup setup = ConverterSetup::Present);

/** The calls the test converter logged to logPath: each its working folder, then its arguments. */
QList<QStringList> loggedCalls(const QString &logPath);

} // namespace batchconv::test

/*
 * Turns list entries or the single source into Job values, and decides how many converters may run
 * at once. Both job builders work from the settings passed in and read no control.
 */
#include "conversion/job.h"

#include "naming/nameanalysis.h"

#include <QThread>

#include <algorithm>

namespace batchconv::conversion {

namespace {

const QByteArray jobsVariableName = "BATCHCONV_JOBS";

} // namespace

int convertersAtOnce(const QByteArray &jobsVariable, int cores)
{
    const QByteArray text = jobsVariable.trimmed();
    // toInt() alone would accept a sign, so "+4" is refused here and the core count used; "0" and
    // a number too large for int also fall back to it, while " 3 " gives 3.
    const bool digitsOnly =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digitsOnly) {
        bool ok = false;
        const int count = text.toInt(&ok);
        if (ok && count >= 1)
            return count;
    }
    return std::max(1, cores);
}

int convertersAtOnce()
{
    return convertersAtOnce(qgetenv(jobsVariableName.constData()), QThread::idealThreadCount());
}

Job listEntryJob(const QString &entry, const RunSettings &settings)
{
    const ConverterCall call = listEntryCall(entry, settings.extension, settings.quality);
    return {entry, call, call.destination, {}};
}

Job singleFileJob(const QString &folder, const QString &fileName, const QString &baseName,
                  const RunSettings &settings)
{
    const ConverterCall call =
        singleFileCall(folder, fileName, baseName, settings.extension, settings.quality);
    return {call.source, call, naming::destinationPath(folder, baseName, settings.extension), folder};
}

} // namespace batchconv::conversion

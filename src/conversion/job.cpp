/*
 * Builds jobs from a run's settings, keeping what the converter is told beside the path by which
 * this program reaches the result.
 */
#include "conversion/job.h"

#include "naming/nameanalysis.h"

namespace batchconv::conversion {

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
    // The call holds a bare destination name, which lands in folder because the converter starts
    // there.
    return {call.source, call, naming::destinationPath(folder, baseName, settings.extension), folder};
}

} // namespace batchconv::conversion

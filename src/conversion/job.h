#pragma once

#include "conversion/commandline.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace batchconv::conversion {

/** What happens to a source once it has been converted. */
enum class DeleteMode { Keep, Trash, ForGood };

/** What the user chooses for a run: the target and what becomes of each source. */
struct ConversionOptions
{
    QString extension;          ///< the target extension as the format list shows it
    std::optional<int> quality; ///< the JPEG quality to send, or none
    bool overwrite = false;     ///< when false, an existing destination is skipped
    DeleteMode deleteMode = DeleteMode::Keep;
};

/** The options a run takes once, when it starts; nothing read later changes them. */
struct RunSettings : ConversionOptions
{
    QString converterPath;
    int converters = 1; ///< how many converters may run at once (1 or more)
};

/** One conversion: what the converter is told, where it starts and where its result lands. */
struct Job
{
    QString source;        ///< as listed; empty for an empty list line, which converts nothing
    ConverterCall call;    ///< the converter's arguments
    QString destination;   ///< the destination's path as this program reaches it
    QString workingFolder; ///< where the converter starts; empty: the current folder
};

/** The job of one list entry (its destination is the entry's stem with the new extension). */
Job listEntryJob(const QString &entry, const RunSettings &settings);

/** The job of the single source folder + fileName, written beside it as baseName.extension. */
Job singleFileJob(const QString &folder, const QString &fileName, const QString &baseName,
                  const RunSettings &settings);

/** How one job ended. */
struct JobResult
{
    /**
     * Kept: converted, but the source stays: the destination holds only the first of its frames, or the
     * source changed while it was converted.
     */
    enum class Kind { Empty, Converted, Skipped, Failed, Kept };
    enum class KeptBecause { FirstFrameOnly, SourceChanged };
    Kind kind = Kind::Empty;
    QString reason;       ///< failed, skipped or kept: a short reason a user can act on, without the path
    QString detail;       ///< failed or kept: the converter's own stderr line, when it wrote one
    bool inPlace = false; ///< converted or kept: the destination is the source itself, re-encoded
    KeptBecause keptBecause = KeptBecause::FirstFrameOnly; ///< kept: why the source stays
};

} // namespace batchconv::conversion

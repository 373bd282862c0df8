#pragma once

#include "design/texts.h"
#include "naming/nameanalysis.h"
#include "startup/jobkind.h"
#include "startup/leftout.h"

#include <QString>
#include <QStringList>

namespace batchconv {
class Platform;
}

namespace batchconv::startup {

/** The window as start-up leaves it: what each control shows and which of them may be used. */
struct StartupState
{
    JobKind kind = JobKind::None;
    QString caption = design::formCaption;
    QString statusText; ///< single file: the base name to produce; list: the moving caption's start
    bool statusEnabled = true;
    QStringList entries; ///< the file list, one entry per line
    bool fileListEnabled = true;
    bool formatEnabled = true;
    QString qualityNote;       ///< the note beside the quality controls, empty when none
    int qualityIndex = 84;     ///< the quality list's preset entry (entry i is quality i + 1)
    QString iconPath;          ///< the icon beside the program, which may not exist
    QString longPath;          ///< the absolute form of the argument, empty when it has none
    naming::PathSplit source;  ///< the single source, split (empty in the other modes)
    QList<LeftOut> leftOut;    ///< what was given but will not be converted, shown as failures
    bool ownConverter = false; ///< the converter beside the program is ours (it carries our marker)

    bool operator==(const StartupState &) const = default;
};

/**
 * Decides the job from the program's argument and presets the options from the converter's
 * settings file beside the program. Reads the list file in list mode, so a list of any length is
 * read once, here.
 */
StartupState computeStartup(Platform &platform);

/**
 * The names a file manager's selection could not put into a list file, as the helper script passes
 * them: one per line, a line feed inside a name written as "\n", a carriage return as "\r" and a backslash as
 * "\\".
 */
QStringList decodeLeftOutNames(const QString &variable);

} // namespace batchconv::startup

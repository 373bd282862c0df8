/*
 * Turns the program's argument and surroundings into the StartupState that the window shows.
 * Values needed whatever the job, such as the icon path, the quality preset and the names left
 * out, are filled in first. The argument then selects one of three endings, each with its own
 * return: unusable, list file or single file. decodeLeftOutNames supplies the first left-out
 * entries, which the caption's note counts.
 */
#include "startup/startup.h"

#include "common/settingsfile.h"
#include "conversion/commandline.h"
#include "converters/servedconverter.h"
#include "design/texts.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "startup/joblist.h"
#include "startup/listname.h"

#include <QFile>

namespace batchconv::startup {

namespace {

/** The quality-list index that the settings file presets; the converter reads the file by the same rule. */
int presetQualityIndex(const QString &settingsPath)
{
    // Qualities count from 1 but list entries from 0, so a saved quality of 85 selects entry 84.
    return iview::settings::savedQuality(QFile::encodeName(settingsPath).toStdString()) - 1;
}

} // namespace

StartupState computeStartup(Platform &platform)
{
    StartupState state;
    const QString argument = platform.commandLineText();
    const QString programFolder = platform.programFolder();
    state.iconPath = paths::joinToFolder(programFolder, platform.programName() + QStringLiteral(".ico"));
    state.qualityIndex = presetQualityIndex(
        paths::joinToFolder(programFolder, QString::fromLatin1(iview::settings::FileName.data(),
                                                               qsizetype(iview::settings::FileName.size()))));
    if (!platform.takeInstanceLock())
        state.caption = design::anotherCopyMark + state.caption;
    state.longPath = platform.longPathName(argument);
    state.ownConverter = converters::speaksServingProtocol(conversion::converterPath(programFolder));
    for (const QString &name : decodeLeftOutNames(platform.environment().leftOutNames))
        state.leftOut.append({name, QStringLiteral("left out: the name holds a line break")});

    // What was left out is counted in the caption; the run's report lists it.
    const auto leftOutNote = [&state] {
        // The state is captured by reference and counted at the call, so the note covers only what
        // was appended to leftOut before it.
        return state.leftOut.isEmpty()
                   ? QString()
                   : QStringLiteral(" (%1 left out: see the report)").arg(state.leftOut.size());
    };

    // An argument that exists but has no absolute form the system takes is no file this program can use.
    if (!platform.attributes(argument) || state.longPath.isEmpty()) {
        state.caption += leftOutNote();
        state.statusText = design::needFileMessage;
        state.statusEnabled = false;
        state.fileListEnabled = false;
        state.formatEnabled = false;
        return state;
    }

    const QString argumentName = platform.findFirstFile(argument);
    if (isListFileName(argumentName)) {
        state.kind = JobKind::List;
        state.statusText = design::batchCaption;
        state.statusEnabled = false;
        state.qualityNote = design::qualityNote;
        JobList list = loadJobList(paths::folderPart(argument).toString() + argumentName, platform);
        state.entries = std::move(list.entries);
        // Added to the names from the environment, not put in their place: 2 from there and 1 from
        // the list make the caption below say 3 left out.
        state.leftOut.append(list.leftOut);
        state.caption = design::batchCaption + leftOutNote();
        return state;
    }

    state.kind = JobKind::SingleFile;
    state.source = naming::splitSourcePath(state.longPath);
    state.caption = state.source.folder;
    state.statusText = state.source.baseName;
    return state;
}

QStringList decodeLeftOutNames(const QString &variable)
{
    QStringList names;
    // Splitting comes before decoding, so an escaped line feed stays inside its name; an empty
    // variable yields no names.
    for (const QString &line : variable.split(u'\n', Qt::SkipEmptyParts)) {
        QString name;
        for (qsizetype i = 0; i < line.size(); ++i) {
            // At the line's end this is a null character, which matches no escape, so a lone final
            // backslash is copied as it stands.
            const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
            if (line[i] == u'\\' && (next == u'n' || next == u'r' || next == u'\\')) {
                name += next == u'n' ? u'\n' : next == u'r' ? u'\r' : u'\\';
                // Steps over the escape's second character, so that in a\\n the two backslashes
                // become one and the n stays a letter.
                ++i;
            } else {
                name += line[i];
            }
        }
        names << name;
    }
    return names;
}

} // namespace batchconv::startup

#include "conversion/verification.h"

#include "conversion/commandline.h"
#include "converters/processrunner.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace batchconv::conversion {

namespace {

const QString separator = QStringLiteral(": ");

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

/** text with its control characters (a tab, an escape) as blanks, fit for one line of the report. */
QString withControlsBlanked(QString text)
{
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = u' ';
    }
    return text;
}

/** The first line the converter wrote to its standard error, kept short and on one line. */
QString firstLine(const QString &text)
{
    for (const QString &line : text.split(u'\n')) {
        if (const QString trimmed = line.trimmed(); !trimmed.isEmpty())
            return withControlsBlanked(trimmed).left(detailLimit);
    }
    return {};
}

/** line without the "NAME: FILE: " or "NAME: " in front of what went wrong, NAME being the program's. */
QString withoutProgramAndFile(const QString &line, const QString &program, const ConverterCall &call)
{
    const qsizetype nameEnd = line.indexOf(separator);
    if (nameEnd <= 0)
        return line;
    const QStringView name = QStringView(line).left(nameEnd);
    const QStringView rest = QStringView(line).sliced(nameEnd + separator.size());
    for (const QString &path : {call.source, call.destination}) {
        const QString file = withControlsBlanked(path);
        if (file.isEmpty() || !rest.startsWith(file))
            continue;
        const QStringView afterFile = rest.sliced(file.size());
        if (afterFile == u":" || afterFile.startsWith(separator))
            return afterFile.sliced(1).trimmed().toString();
    }
    if (name == program || name == QFileInfo(program).fileName())
        return rest.trimmed().toString();
    return line;
}

/** Why destination is no conversion's result: missing, not a file or empty; empty when it is one. */
QString destinationProblem(const QString &destination)
{
    std::error_code error;
    const auto status = std::filesystem::status(nativePath(destination), error);
    if (!std::filesystem::is_regular_file(status))
        return QStringLiteral("the converter wrote no destination file");
    if (std::filesystem::file_size(nativePath(destination), error) == 0 || error)
        return QStringLiteral("the converter left an empty destination file");
    return {};
}

QString statusWording(const RunOutcome &outcome)
{
    if (outcome.crashed)
        return QStringLiteral("the converter crashed");
    return QStringLiteral("the converter failed with status %1").arg(outcome.exitStatus);
}

} // namespace

QString sourceProblem(const QString &source)
{
    std::error_code error;
    const auto status = std::filesystem::status(nativePath(source), error);
    if (!std::filesystem::exists(status))
        return QStringLiteral("no such file");
    if (!std::filesystem::is_regular_file(status))
        return QStringLiteral("not a file");
    return {};
}

Problem conversionProblem(const RunOutcome &outcome, const ConverterCall &call, const QString &destination)
{
    if (!outcome.started)
        return {QStringLiteral("the converter could not be started: ") + outcome.startError, {}};
    if (outcome.crashed || outcome.exitStatus != 0) {
        const QString detail = firstLine(outcome.errorOutput);
        const QString reason = withoutProgramAndFile(detail, outcome.program, call);
        return {reason.isEmpty() ? statusWording(outcome) : reason, detail};
    }
    return {destinationProblem(destination), {}};
}

std::optional<Problem> firstFrameOnly(const RunOutcome &outcome, const ConverterCall &call,
                                      const QString &destination)
{
    // Without a whole destination the status is a failure like any other.
    if (!outcome.started || outcome.crashed || outcome.exitStatus != firstFrameOnlyStatus ||
        !destinationProblem(destination).isEmpty())
        return std::nullopt;
    const QString detail = firstLine(outcome.errorOutput);
    const QString reason = withoutProgramAndFile(detail, outcome.program, call);
    return Problem{reason.isEmpty() ? QStringLiteral("only the first frame fits the target") : reason,
                   detail};
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(nativePath(a), nativePath(b), error) && !error;
}

} // namespace batchconv::conversion

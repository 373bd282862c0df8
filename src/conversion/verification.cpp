#include "conversion/verification.h"

#include "conversion/processrunner.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace batchconv::conversion {

namespace {

constexpr qsizetype reasonLimit = 300;

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

/** The first line the converter wrote to its standard error, kept short. */
QString firstLine(const QString &text)
{
    for (const QString &line : text.split(u'\n')) {
        QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            for (QChar &c : trimmed) {
                if (c.category() == QChar::Other_Control)
                    c = u' ';
            }
            return trimmed.left(reasonLimit);
        }
    }
    return {};
}

QString withDetail(const QString &reason, const QString &detail)
{
    return detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail;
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

QString conversionProblem(const RunOutcome &outcome, const QString &destination)
{
    if (!outcome.started)
        return withDetail(QStringLiteral("the converter could not be started"), outcome.startError);
    const QString detail = firstLine(outcome.errorOutput);
    if (outcome.crashed)
        return withDetail(QStringLiteral("the converter crashed"), detail);
    if (outcome.exitStatus != 0)
        return withDetail(QStringLiteral("the converter failed with status %1").arg(outcome.exitStatus),
                          detail);

    std::error_code error;
    const auto status = std::filesystem::status(nativePath(destination), error);
    if (!std::filesystem::is_regular_file(status))
        return QStringLiteral("the converter wrote no destination file");
    if (std::filesystem::file_size(nativePath(destination), error) == 0 || error)
        return QStringLiteral("the converter left an empty destination file");
    return {};
}

bool sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    return std::filesystem::equivalent(nativePath(a), nativePath(b), error) && !error;
}

} // namespace batchconv::conversion

#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace batchconv {

/** The window's own variables, shared by start-up, the run, the watcher and the resize handler. */
struct FormState
{
    static constexpr int longPathLength = 510;

    QString ConverterPath;
    QString RunCommand;
    QString SettingsPath;
    QString LineText;
    int FileCount = 0;
    float BarWidth = 0;       ///< twips: the design width of the progress bar
    std::int16_t BarStep = 0; ///< twips the progress bar grows by per list entry
    float StartWidth = 0;     ///< twips: the window's outer width at start-up
    /** 0 base name, 2 file name, 3 folder with its last separator; 1, 4 and 5 unused. */
    std::array<QString, 6> PathParts;
    /** The long form of the argument, NUL-filled to exactly longPathLength characters. */
    QString LongPath = QString(longPathLength, QChar(0));

    /** The path held in LongPath: the text in front of its first NUL. */
    QStringView longPathText() const
    {
        const qsizetype nul = LongPath.indexOf(QChar(0));
        return QStringView(LongPath).first(nul < 0 ? LongPath.size() : nul);
    }
};

/** The job kind, kept as the text of Timer1's Tag. */
namespace jobkind {
inline const QString singleFile = QStringLiteral("0");
inline const QString list = QStringLiteral("1");
inline const QString none = QStringLiteral("3");
} // namespace jobkind

} // namespace batchconv

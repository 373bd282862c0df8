#include "design/progress.h"

#include "design/texts.h"

#include <array>

namespace batchconv::design {

namespace {

constexpr std::uint32_t colorStep = 5;
constexpr std::uint32_t finalColorCap = 0xFFC0FC;

} // namespace

QString nextCaption(const QString &caption)
{
    // Matching is exact, so the trailing blanks count; they also keep all four texts equally long.
    static const std::array<QString, 4> ring = {
        QStringLiteral("Batch Conversion In progress   "), QStringLiteral("Batch Conversion In progress.  "),
        QStringLiteral("Batch Conversion In progress.. "), QStringLiteral("Batch Conversion In progress...")};
    if (caption == batchCaption)
        return ring[0];
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (caption == ring[i])
            return ring[(i + 1) % ring.size()];
    }
    return caption;
}

int percentOf(qsizetype done, qsizetype total)
{
    if (total <= 0)
        return 0;
    return static_cast<int>(qint64(done) * 100 / total);
}

QString percentText(int percent)
{
    return u' ' + QString::number(percent) + u'%';
}

// Twelve steps take 0xFFC0C0 to 0xFFC0FC; a thirteenth carries into green as 0xFFC101, which
// finalBarColor() brings back to 0xFFC0FC.
std::uint32_t nextBarColor(std::uint32_t color)
{
    return color + colorStep;
}

std::uint32_t finalBarColor(std::uint32_t color)
{
    return color > finalColorCap ? finalColorCap : nextBarColor(color);
}

// The design added a whole number of twips per entry (its width over the entries, rounded down): short of the
// end by up to a twip an entry, so 924 of 2000 read 36 %, and nothing at all past 7635 entries. Every figure
// is worked out from the entries instead.
void ProgressBar::advance()
{
    ++finished;
    width = entries > 0 ? designWidth * double(finished) / double(entries) : 0;
    text = percentText(percentOf(finished, entries));
    color = nextBarColor(color);
}

void ProgressBar::finish()
{
    width = designWidth;
    // The design takes one step more as the run ends: past the end after any entry, which it shows as "100%";
    // in a run of none the step only just fills the bar, which reads " 100%".
    text = entries > 0 ? QStringLiteral("100%") : percentText(100);
    color = finalBarColor(color);
}

QString ProgressBar::shownText() const
{
    // The percentage follows the bar's design width, fixed when the list was loaded; the count is the run's.
    if (entries <= 0)
        return text;
    return text + QStringLiteral("  %1 of %2").arg(finished).arg(entries);
}

} // namespace batchconv::design

#include "startup/startup.h"

#include "conversion/progress.h"
#include "naming/proclinea.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "startup/joblist.h"
#include "startup/listname.h"
#include "startup/settings.h"
#include "watcher/destination.h"
#include "window/autosizelabel.h"
#include "window/captions.h"
#include "window/controlprops.h"
#include "window/form1.h"
#include "window/joblisttext.h"

#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

namespace batchconv {

namespace {

constexpr double startHeightTwips = 1185;
constexpr double listHeightTwips = 3135;
const QString needFileMessage = QStringLiteral("Please Read the Readme.txt file, Need a file");

void fillQualityList(Form1 &form)
{
    // Adding entries raises no event of the list: no handler may see it half filled.
    const QSignalBlocker blocker(form.Combo2);
    form.Combo2->addItems(startup::qualityEntries());
    // The list picks no entry of its own: the settings decide that, or nothing does.
    form.Combo2->setCurrentIndex(-1);
    form.Combo2->setEditText(QStringLiteral("Combo2"));
}

void findSettingsAndIcon(Form1 &form)
{
    Platform &platform = form.platform();
    form.state.SettingsPath = paths::joinToFolder(platform.programFolder(), startup::settingsFileName);
    const QIcon icon = platform.loadIcon(
        paths::joinToFolder(platform.programFolder(), platform.programName() + QStringLiteral(".ico")));
    if (!icon.isNull())
        form.setWindowIcon(icon);
}

void presetQuality(Form1 &form)
{
    form.state.LineText = startup::qualityText(startup::scanSettingsFile(form.state.SettingsPath));
    const std::optional<int> index = startup::qualityPresetIndex(form.state.LineText);
    if (!index)
        return;
    form.Combo2->setCurrentIndex(*index);
    form.HScroll1->setValue(form.Combo2->currentIndex());
}

void loadList(Form1 &form, const QString &listPath)
{
    form.Text1->setText(conversion::batchCaption);
    form.setWindowTitle(conversion::batchCaption);
    if (form.Label3->text() != watcher::versionNote)
        form.Label3->setText(watcher::versionNote);
    form.Text1->setEnabled(false);
    form.setOuterHeightTwips(listHeightTwips);
    form.setJobKind(jobkind::list);

    startup::JobList list = startup::loadJobList(listPath, form.platform());
    if (!list.lastLine.isNull())
        form.state.LineText = list.lastLine;
    form.state.FileCount += list.fileCount;
    // One write of the whole text: appending entry by entry would cost a layout pass per line.
    setJobListText(form.Text3, jobListText(form.Text3) + list.text);

    if (form.state.BarWidth == 0)
        form.state.BarWidth = 1;
    if (form.state.FileCount == 0)
        form.state.FileCount = 1;
    form.state.BarStep = static_cast<std::int16_t>(std::floor(form.state.BarWidth / form.state.FileCount));
}

} // namespace

void runStartup(Form1 &form)
{
    Platform &platform = form.platform();

    form.state.BarWidth = static_cast<float>(widthTwips(form.Text4));
    setWidthTwips(form.Text4, 0);
    form.Text4->setVisible(false);

    form.state.StartWidth = static_cast<float>(form.outerWidthTwips());
    form.setOuterHeightTwips(startHeightTwips);

    const QString argument = platform.commandLineText();

    const bool usable = platform.attributes(argument).has_value();
    if (!usable) {
        form.Text1->setText(needFileMessage);
        form.Text1->setEnabled(false);
        form.Text3->setEnabled(false);
        form.Combo1->setEnabled(false);
        form.setJobKind(jobkind::none);
    } else {
        form.Text1->setEnabled(true);
        form.Text3->setEnabled(true);
        form.Combo1->setEnabled(true);
    }

    const QString argumentName = platform.findFirstFile(argument);
    const QString listPath = paths::folderPart(argument).toString() + argumentName;

    fillQualityList(form);
    findSettingsAndIcon(form);

    if (platform.anotherCopyRunning())
        form.setWindowTitle(QStringLiteral("[] ") + form.windowTitle());

    form.Combo1->setCurrentIndex(0);
    form.Command1->setText(convertCaption);

    const QString longPath = platform.longPathName(argument);
    form.state.LongPath = longPath.leftJustified(FormState::longPathLength, QChar(0), true);

    presetQuality(form);

    if (!usable)
        return;

    if (startup::isListFileName(argumentName)) {
        loadList(form, listPath);
        return;
    }

    form.setOuterHeightTwips(startHeightTwips);
    form.setJobKind(jobkind::singleFile);
    ProcLinea(form);
}

} // namespace batchconv

/*
 * Ties the window to its ConversionRun, which is looked up among the form's direct children on
 * each call instead of being stored here. Without one, a close request is not taken over and the
 * exit status is 0.
 */
#include "conversion/batchrun.h"

#include "conversion/conversionrun.h"
#include "window/form1.h"

#include <QPushButton>

namespace batchconv {

namespace {

ConversionRun *conversionRun(const Form1 &form)
{
    return form.findChild<ConversionRun *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

void wireConversionRun(Form1 &form)
{
    auto *run = new ConversionRun(form);
    QObject::connect(form.Command1, &QPushButton::clicked, run, &ConversionRun::start);
}

bool closeRequestedDuringRun(Form1 &form)
{
    ConversionRun *run = conversionRun(form);
    return run && run->takeOverClose();
}

int conversionExitStatus(const Form1 &form)
{
    const ConversionRun *run = conversionRun(form);
    return run ? run->exitStatus() : 0;
}

} // namespace batchconv

#include "conversion/batchrun.h"

#include "window/form1.h"

#include <QPushButton>

namespace batchconv {

void wireConversionRun(Form1 &form)
{
    QObject::connect(form.Command1, &QPushButton::clicked, &form, [&form] { form.unload(0); });
}

bool closeRequestedDuringRun(Form1 &)
{
    return false;
}

} // namespace batchconv

#include "window/controlhandlers.h"

#include "platform/platform.h"
#include "window/form1.h"

#include <QPushButton>

namespace batchconv {

void wireControlHandlers(Form1 &form)
{
    QObject::connect(form.Command2, &QPushButton::clicked, &form, [&form] { form.platform().endProgram(0); });
}

} // namespace batchconv

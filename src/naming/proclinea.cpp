/*
 * Refreshes the path pieces in the form's state, then its caption and Text1, from one split of the
 * long path, overwriting what they held.
 */
#include "naming/proclinea.h"

#include "naming/nameanalysis.h"
#include "window/form1.h"

#include <QLineEdit>

namespace batchconv {

void ProcLinea(Form1 &form)
{
    const naming::PathSplit parts = naming::splitSourcePath(form.state.longPathText());
    form.state.PathParts[0] = parts.baseName;
    form.state.PathParts[3] = parts.folder;
    form.state.PathParts[2] = parts.fileName;
    form.setWindowTitle(parts.folder);
    form.Text1->setText(parts.baseName);
}

} // namespace batchconv

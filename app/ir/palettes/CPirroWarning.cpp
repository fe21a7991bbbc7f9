/*
 * Remembers a yes in m_Continue, so the dialog returns only while the answer is no and the warning
 * is switched on in the settings.
 */
#include "app/ir/palettes/CPirroWarning.h"

#include "app/foundation/ErrorTrap.h"
#include "app/foundation/ProgramSettings.h"
#include "app/ir/palettes/frmPirroWarning.h"

bool CPirroWarning::Continue()
{
    if (!m_Continue)
        m_GetUserResponse();
    return m_Continue;
}

void CPirroWarning::m_GetUserResponse()
{
    orvo::trapped("CPirroWarning", "m_GetUserResponse", [&] {
        // A reference into the program settings, so the assignment after the dialog changes the
        // setting itself.
        bool &showWarning = ProgramSettings::Instance().PirroWarning;
        if (!showWarning) {
            m_Continue = true;
            return;
        }
        frmPirroWarning dialog(m_Parent);
        dialog.exec();
        m_Continue = dialog.Continue();
        showWarning = dialog.ContinueShowingWarning();
        // Switching the warning off lets this placement pass whatever was
        // pressed.
        if (!showWarning)
            m_Continue = true;
    });
}

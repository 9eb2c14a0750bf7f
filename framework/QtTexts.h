#pragma once
// Qt's own texts (the buttons of message boxes, the file, print and page set-up dialogs) in
// Spanish, as the rest of what the user reads.
#include "framework/FrameworkExport.h"

namespace zelvar::framework {

// Installs Qt's Spanish translation on the application once; false when the system has none
// (the texts then stay Qt's English ones).
ZELVAR_FRAMEWORK_EXPORT bool InstallQtSpanishTexts();

}  // namespace zelvar::framework

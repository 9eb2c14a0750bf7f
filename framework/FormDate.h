#pragma once
// The one date format of the forms, dd/mm/yyyy, whatever the system's short date format.
#include "framework/FrameworkExport.h"
#include "util/FormatSettings.h"
#include "util/TDateTime.h"

#include <QString>

namespace zelvar::framework {

ZELVAR_FRAMEWORK_EXPORT const util::TFormatSettings& FormDateSettings();
ZELVAR_FRAMEWORK_EXPORT QString FormDateText(util::TDateTime date);
// Raises EConvertError "Fecha no Válida." on text that is not a date of that format.
ZELVAR_FRAMEWORK_EXPORT util::TDateTime FormDateValue(const QString& text);
ZELVAR_FRAMEWORK_EXPORT bool TryFormDateValue(const QString& text, util::TDateTime& date);

}  // namespace zelvar::framework

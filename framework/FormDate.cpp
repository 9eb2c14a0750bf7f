/*
 * Converts between dates and the text of the forms through one fixed settings object, so that both
 * directions agree on day, month and year order. FormDateValue relies on TryFormDateValue and
 * throws where that one returns false.
 */
#include "framework/FormDate.h"

#include "util/Exceptions.h"
#include "util/Format.h"

namespace zelvar::framework {

const util::TFormatSettings& FormDateSettings() {
    // Built on first use and then shared by every caller, hence the const reference.
    static const util::TFormatSettings settings = [] {
        util::TFormatSettings fs;
        fs.DateSeparator = u'/';
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.LongDateFormat = QStringLiteral("dd/mm/yyyy");
        return fs;
    }();
    return settings;
}

QString FormDateText(util::TDateTime date) {
    return util::FormatDateTime(QStringLiteral("dd/mm/yyyy"), date, FormDateSettings());
}

bool TryFormDateValue(const QString& text, util::TDateTime& date) {
    return util::TryStrToDate(text.trimmed(), date, FormDateSettings());
}

util::TDateTime FormDateValue(const QString& text) {
    util::TDateTime date;
    if (!TryFormDateValue(text, date)) throw util::EConvertError(QStringLiteral("Fecha no Válida."));
    return date;
}

}  // namespace zelvar::framework

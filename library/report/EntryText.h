#pragma once
// How an error-log entry prints. Entries are the database's and the user's text, not
// mark-up: the only mark-up read is the bold code the log writers put before a message
// ("<b>" + code + ":</b>  " at the start of an entry line); every other character,
// '<', '>' and '&' included, prints as written.
#include "library/report/BandedReport.h"

namespace zelvar::report {

// CR LF, CR and LF each end a line.
RowText EntryText(const QString& stored);

}  // namespace zelvar::report

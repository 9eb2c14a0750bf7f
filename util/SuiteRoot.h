#pragma once
// Where the suite's files live: $ZELVAR_ROOT when set, else ~/Zelvar (C:\Zelvar\ on
// Windows), with the sub-folders Version/ (Textos.ini) and Zadi/nm/wrk.
#include <QString>

namespace zelvar::util {

QString SuiteRoot();
// `relative` joined onto the root with "/" ("Version/Textos.ini").
QString SuitePath(const QString& relative);

}  // namespace zelvar::util

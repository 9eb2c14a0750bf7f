#pragma once
// The program code taken from the running executable when a process gives none.
#include <QString>

namespace zelvar::log {

// The file name without folder, with every ".exe" removed whatever its case.
QString ProgramNameFromExecutable(const QString& executablePath);

// ProgramNameFromExecutable of the running executable.
QString RunningProgramName();

}  // namespace zelvar::log

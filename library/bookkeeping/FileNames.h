#pragma once
// Free output-file names for processes that must not overwrite a file another run holds.
#include <QString>

namespace zelvar::bookkeeping {

// True when the file exists and cannot be opened for exclusive read-write use.
bool ArchivoenUso(const QString& pStFileName);

// Numbered form: <folder><stem>_001<ext>, _002 ... the first that does not exist, or with
// pBoUseExist the first existing one nobody holds. pStFileName itself is never returned.
QString GenerarSecuenciaArchivo(const QString& pStFileName, bool pBoUseExist);

// Random form: pStFileName + three random digits (000 to 099) + "." + pStFileExt, a name that
// does not exist or whose file can be written. Raises EInOutError when all 100 names are held.
void GenerarSecuenciaArchivo(const QString& pStFileName, const QString& pStFileExt, QString& pStArchivoError);

}  // namespace zelvar::bookkeeping

#pragma once
// The in-memory error list that the error report prints (CdsRptErrores: one string field
// TXT_ERRO of 1024 characters), and the auxiliary packet reader of CopiarErrores.
#include "data/SClientDataSet.h"

#include <QString>

namespace zelvar::log {

// Field definitions of CdsRptErrores and of CdsRptErrorAux (one memo field TEX_EROR).
void DefineErrorList(data::SClientDataSet& list);
void DefineErrorPacket(data::SClientDataSet& aux);

// Creates the list from its definitions when it is not open, then empties it.
void ResetErrorList(data::SClientDataSet& list);
// Creates the list when it is not open; keeps its rows otherwise.
void EnsureErrorList(data::SClientDataSet& list);

// Appends and posts one row; the text is cut to 1024 characters.
void AppendError(data::SClientDataSet& list, const QString& text);

// Adds the TEX_EROR of every row of an XML data packet, in order, after the rows already
// listed. A malformed packet raises EDatabaseError and adds nothing.
void CopiarErrores(data::SClientDataSet& list, data::SClientDataSet& aux, const QString& pStErrores);

}  // namespace zelvar::log

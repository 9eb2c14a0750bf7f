/*
 * Defines, creates and fills the in-memory error list, one posted row per message. AppendError
 * needs an open list, so ResetErrorList and CopiarErrores call EnsureErrorList first.
 */
#include "library/log/ErrorList.h"

#include "library/log/MessageText.h"

namespace zelvar::log {

void DefineErrorList(data::SClientDataSet& list) {
    list.FieldDefs().Clear();
    list.FieldDefs().Add(QStringLiteral("TXT_ERRO"), data::TFieldType::ftString, kMaxEntryLength);
}

void DefineErrorPacket(data::SClientDataSet& aux) {
    aux.FieldDefs().Clear();
    aux.FieldDefs().Add(QStringLiteral("TEX_EROR"), data::TFieldType::ftMemo);
}

void EnsureErrorList(data::SClientDataSet& list) {
    if (!list.Active()) {
        // Definitions made earlier, as LogSession does in its constructor, are kept.
        if (list.FieldDefs().IsEmpty()) DefineErrorList(list);
        list.CreateDataSet();
    }
}

void ResetErrorList(data::SClientDataSet& list) {
    EnsureErrorList(list);
    list.EmptyDataSet();
}

void AppendError(data::SClientDataSet& list, const QString& text) {
    list.Append();
    list.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(CutToEntryLimit(text));
    list.Post();
}

void CopiarErrores(data::SClientDataSet& list, data::SClientDataSet& aux, const QString& pStErrores) {
    aux.Close();
    // The packet is parsed before the list is opened or changed.
    aux.SetXMLData(pStErrores);
    EnsureErrorList(list);
    // One reference serves the whole loop, because the field reads the row the cursor is on.
    data::TField& text = aux.FieldByName(QStringLiteral("TEX_EROR"));
    for (aux.First(); !aux.Eof(); aux.Next()) AppendError(list, text.AsString());
}

}  // namespace zelvar::log

#pragma once
// One line of the file the accounting system imports, built from one summed row.
#include "util/TDateTime.h"
#include "util/Variant.h"

#include <QString>

namespace zelvar::interface {

// The values of one row of the summed query, as the dataset delivers them. Numbers may be
// null; texts are not trimmed.
struct SummedRow {
    util::Variant COD_IPRO;
    QString TIP_CONT;  // not in the line; it orders the keys
    QString COD_CUEN;
    util::Variant COD_CCOS;
    QString NAT_TRAN;
    util::Variant VAL_TRAN;  // the exact sum of the key: a number or a decimal text
    QString CAM_ADI3;
    QString NOM_TNOM;
    util::Variant COD_TERC;
};

// Fifteen fields separated by "|", without a line end.
QString InterfaceLineText(const util::TDateTime& fecProc, const SummedRow& row);
// The same with the period of the process date given, as a run builds it once.
QString InterfaceLineText(const QString& periodo, const SummedRow& row);

// Field 1 without the indicator: the year and the month in two digits.
QString InterfacePeriod(const util::TDateTime& fecProc);

// Field 5: the category of the process indicator.
QString CategoriaProceso(const util::Variant& codIpro);

// Field 7: rounded to a whole number, halves away from zero; empty when that is 0.
QString ImporteInterfaz(const util::Variant& valTran);

}  // namespace zelvar::interface

#pragma once
// The interface's detail statement without its company condition, written out here so that
// the schema tests and the data benchmark run the same text without linking the interface.
#include <QStringList>

namespace zelvar::db::testing {

inline const QStringList kDetailStatementLines = {
    "SELECT A.NRO_CONT, A.COD_EMPL, B.NOM_EMPL, B.APE_EMPL, A.COD_IPRO, A.TIP_CONT, C.IND_ACTI, C.COD_CARG, "
    "C.COD_CENP, C.COD_AREA,",
    "       C.COD_GPRO, C.COD_TNOM, A.COD_CUEN, A.COD_CCOS, A.NAT_TRAN, A.VAL_TRAN, A.CAM_ADI3, D.NOM_TNOM, A.COD_TERC",
    "  FROM NM_DNCMO A, BI_EMPLE B, NM_CONTR C, NM_TNOMI D",
    " WHERE A.COD_EMPR = C.COD_EMPR",
    "   AND A.COD_EMPL = C.COD_EMPL",
    "   AND A.NRO_CONT = C.NRO_CONT",
    "   AND B.COD_EMPR = C.COD_EMPR",
    "   AND B.COD_EMPL = C.COD_EMPL",
    "   AND D.COD_EMPR = C.COD_EMPR",
    "   AND D.COD_TNOM = A.CAM_RELA",
    "   AND A.FEC_PROC = :PDTFEC_PROC",
};

}  // namespace zelvar::db::testing

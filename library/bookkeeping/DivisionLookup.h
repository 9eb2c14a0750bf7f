#pragma once
// Names of countries, departments, municipalities and localities. LocalQuerys reads the
// tables once through the server's "DtsPTemporal" and keeps them for the life of the
// library; DiviPol asks the server's "DiviPol" method each time.
#include "data/SClientDataSet.h"
#include "util/Variant.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zelvar::data {
class SDCOMConnection;
class TDataSet;
}  // namespace zelvar::data

namespace zelvar::bookkeeping {

class DivisionLookup {
public:
    DivisionLookup();

    // A code not found gives "NO EXISTE"; a locality that is null, or 0 and not found,
    // gives an empty name.
    void LocalQuerys(data::SDCOMConnection& DComConnection, const util::Variant& Pais, const util::Variant& Dpto,
                     const util::Variant& Mpio, const util::Variant& Loca, QString& NomPais, QString& NomDpto,
                     QString& NomMpio, QString& NomLoca);

    data::SClientDataSet QryPais;
    data::SClientDataSet QryDpto;
    data::SClientDataSet QryMpio;
    data::SClientDataSet QryLoca;
};

// Writes the names the server returns for the codes into the fields pStCampos of pDataSet,
// which must be in edit or insert state. A failure of the server raises its message.
void DiviPol(data::SDCOMConnection& pDcomCnction, data::TDataSet& pDataSet,
             const std::vector<util::Variant>& pVaValores, const QStringList& pStCampos);

}  // namespace zelvar::bookkeeping

/*
 * Turns the codes of a country, a department and the two levels below into names, in two ways.
 * LocalQuerys opens four datasets on first use and from then on searches the rows already loaded.
 * DiviPol instead calls the server each time and writes the names into fields of the caller's
 * dataset. The constructor only describes the four datasets, so no connection is needed until a
 * lookup.
 */
#include "library/bookkeeping/DivisionLookup.h"

#include "data/SDCOMConnection.h"
#include "data/TDataSet.h"
#include "util/Exceptions.h"
#include "util/NumberFormat.h"

namespace zelvar::bookkeeping {
namespace {

using data::TFieldDef;
using data::TFieldType;

const QString kNoExiste = QStringLiteral("NO EXISTE");

// Sets text and filter but leaves the dataset closed. The filters hide rows coded 0 at the
// dataset's own level.
void Prepare(data::SClientDataSet& dataSet, const char* commandText, const char* filter) {
    dataSet.SetCommandText(QString::fromLatin1(commandText) + QStringLiteral("\r\n"));
    dataSet.SetFilter(QString::fromLatin1(filter));
    dataSet.SetFiltered(true);
}

TFieldDef Field(const char* name, TFieldType type, int size = 0, const QString& label = {}) {
    TFieldDef def(QString::fromLatin1(name), type, size);
    def.DisplayLabel = label;
    return def;
}

// Keys and values pair up by position: "cod_pais;cod_dpto" with {1, 5} looks for country 1,
// department 5. A hit also moves the dataset to the row found.
QString NameOrMissing(data::SClientDataSet& dataSet, const QString& keys, const std::vector<util::Variant>& values,
                      const QString& nameField) {
    return dataSet.Locate(keys, values) ? dataSet.FieldByName(nameField).AsString() : kNoExiste;
}

}  // namespace

DivisionLookup::DivisionLookup()
    : QryPais(QStringLiteral("QryPais")),
      QryDpto(QStringLiteral("QryDpto")),
      QryMpio(QStringLiteral("QryMpio")),
      QryLoca(QStringLiteral("QryLoca")) {
    // The texts go to the server as they stand, blanks included.
    Prepare(QryPais, "select * from gn_paise", "cod_pais > 0");
    // gn_divip keeps several levels in one table, and a zero code marks where a row stops. With
    // country 1, department 5, the row with cod_mpio 0 is the department, 20 with cod_loca 0 is a
    // municipality, and 20 with cod_loca 3 lies one level below it.
    Prepare(QryDpto, "select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0", "cod_dpto > 0");
    Prepare(QryMpio,
            "select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0",
            "cod_mpio > 0");
    Prepare(QryLoca, "select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0",
            "cod_loca > 0");

    data::TFieldDefs& pais = QryPais.FieldDefs();
    pais.Add(Field("cod_pais", TFieldType::ftSmallint, 0, QStringLiteral("Pais")));
    pais.Add(Field("nom_pais", TFieldType::ftString, 40, QStringLiteral("Nombre Pais")));
    pais.Add(Field("abr_pais", TFieldType::ftString, 8));
    pais.Add(Field("ind_pais", TFieldType::ftInteger));
    pais.Add(Field("cod_mone", TFieldType::ftSmallint));
    pais.Add(Field("act_usua", TFieldType::ftString, 8));
    pais.Add(Field("act_hora", TFieldType::ftDateTime));
    pais.Add(Field("act_esta", TFieldType::ftString, 1));

    data::TFieldDefs& dpto = QryDpto.FieldDefs();
    dpto.Add(Field("cod_dpto", TFieldType::ftSmallint));
    // The department's name is also stored in nom_mpio, hence the label that differs from the
    // column.
    dpto.Add(Field("nom_mpio", TFieldType::ftString, 30, QStringLiteral("Nombre Departamento")));
    dpto.Add(Field("cod_pais", TFieldType::ftSmallint));

    data::TFieldDefs& mpio = QryMpio.FieldDefs();
    mpio.Add(Field("cod_pais", TFieldType::ftSmallint));
    mpio.Add(Field("cod_dpto", TFieldType::ftSmallint));
    mpio.Add(Field("cod_mpio", TFieldType::ftInteger));
    mpio.Add(Field("nom_mpio", TFieldType::ftString, 30));
}

void DivisionLookup::LocalQuerys(data::SDCOMConnection& DComConnection, const util::Variant& Pais,
                                 const util::Variant& Dpto, const util::Variant& Mpio, const util::Variant& Loca,
                                 QString& NomPais, QString& NomDpto, QString& NomMpio, QString& NomLoca) {
    for (data::SClientDataSet* dataSet : {&QryPais, &QryDpto, &QryMpio, &QryLoca}) {
        // An open dataset is kept as it is, so DComConnection serves only those still closed.
        // Changes made on the server after the first load are not seen.
        if (dataSet->Active()) continue;
        dataSet->SetRemoteServer(&DComConnection);
        dataSet->SetProviderName(QStringLiteral("DtsPTemporal"));
        dataSet->Open();
    }
    const QString name = QStringLiteral("nom_mpio");
    NomPais = NameOrMissing(QryPais, QStringLiteral("cod_pais"), {Pais}, QStringLiteral("nom_pais"));
    NomDpto = NameOrMissing(QryDpto, QStringLiteral("cod_pais;cod_dpto"), {Pais, Dpto}, name);
    NomMpio = NameOrMissing(QryMpio, QStringLiteral("cod_pais;cod_dpto;cod_mpio"), {Pais, Dpto, Mpio}, name);
    // Cleared first so that a null Loca leaves no name from an earlier call.
    NomLoca.clear();
    if (!Loca.IsNull()) {
        // A code of 0 means that no such level was given and leaves the name empty, while an
        // unknown code such as 99 gives "NO EXISTE". EsNumero is tested before AsDouble so that
        // only numeric values are converted.
        if (QryLoca.Locate(QStringLiteral("cod_pais;cod_dpto;cod_mpio;cod_loca"), {Pais, Dpto, Mpio, Loca}))
            NomLoca = QryLoca.FieldByName(name).AsString();
        else if (!(util::EsNumero(Loca) && Loca.AsDouble() == 0.0))
            NomLoca = kNoExiste;
    }
}

void DiviPol(data::SDCOMConnection& pDcomCnction, data::TDataSet& pDataSet,
             const std::vector<util::Variant>& pVaValores, const QStringList& pStCampos) {
    std::vector<util::Variant> codes;
    codes.reserve(pVaValores.size());
    // Null codes are sent as 0: {1, 5, null} goes out as {1, 5, 0}.
    for (const util::Variant& value : pVaValores) codes.push_back(value.IsNull() ? util::Variant(0) : value);
    std::vector<util::Variant> args{util::Variant(std::move(codes)), util::Variant(std::vector<util::Variant>{}),
                                    util::Variant(QString())};
    // The second and third arguments are read back after the call, as the names and the error
    // text.
    const util::Variant result = pDcomCnction.CallMethod(QStringLiteral("DiviPol"), args);
    // Only a numeric 0 counts as success. The throw comes before the first field is written, so a
    // failed call leaves pDataSet unchanged.
    if (result.IsEmpty() || !util::EsNumero(result) || result.AsDouble() != 0.0)
        throw util::Exception(args[2].ToString());
    const util::Variant& names = args[1];
    // Names go to fields by position, pStCampos[0] taking names[0], so the server must return at
    // least as many names as there are fields. Nothing here puts pDataSet into edit mode or posts
    // it.
    for (qsizetype i = 0; i < pStCampos.size(); ++i)
        pDataSet.FieldByName(pStCampos[i]).SetAsString(names[static_cast<int>(i)].ToString());
}

}  // namespace zelvar::bookkeeping

/*
 * Finds the dataset a form should work with, through the component registry, and the position of a
 * field among a grid's declared columns.
 */
#include "framework/GridHelpers.h"

#include "data/TDataSet.h"
#include "framework/TApplication.h"
#include "framework/TComponent.h"
#include "framework/TDBGrid.h"
#include "util/Exceptions.h"

namespace zelvar::framework {

data::TDataSet* BuscarDataset(data::TDataSet& pDataset) {
    const TComponent* self = TComponent::ComponentOf(pDataset);
    const TComponent* owner = self ? self->Owner() : nullptr;
    if (!owner)
        throw util::Exception(
            QStringLiteral("El conjunto de datos %1 no tiene dueño registrado.").arg(pDataset.Name()));
    const QString ownerName = owner->Name();
    // A dataset owned by "Datos" is returned as it is; one owned by "Datos_1" is looked up again
    // by name through the application.
    if (!ownerName.contains(u'_')) return &pDataset;

    TComponent* found = Application().FindComponent(ownerName);
    if (!found)
        throw util::Exception(QStringLiteral("No se encontró el componente %1, dueño del conjunto de datos %2.")
                                  .arg(ownerName, pDataset.Name()));
    TComponent* component = Application().Components(found->ComponentIndex());
    // The lookup goes by name among all the components in there, so it can meet a control of the
    // same name; the AsDataSet check below catches that.
    TComponent* inner = component->FindComponent(pDataset.Name());
    if (!inner) return nullptr;
    data::TDataSet* dataSet = inner->AsDataSet();
    if (!dataSet) throw util::EInvalidCast(QStringLiteral("Invalid class typecast"));
    return dataSet;
}

int NumeroColumna(const TDBGrid& Grilla, const QString& NomCampo) {
    const TDBGridColumns& columns = Grilla.Columns();
    // Only declared columns are searched. A grid without any shows the dataset's visible fields,
    // yet every name raises here. Case matters, unlike in FindComponent.
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i].FieldName == NomCampo) return i;
    throw util::EListError(
        QStringLiteral("La grilla %1 no tiene columna del campo %2.").arg(Grilla.objectName(), NomCampo));
}

}  // namespace zelvar::framework

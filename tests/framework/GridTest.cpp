/*
 * Checks the grid's model and the grid helpers on datasets held in memory, with no server or
 * database. The model tests fill a dataset, attach it through a source and a grid or directly to a
 * model, and compare the titles, row counts and cell texts. The helper tests look up a column by
 * its field name and a dataset by the names of its owner and itself. The dataset lookup also
 * depends on which components are registered under the application object, so that test builds up
 * its components step by step and the order of its checks matters.
 */
#include "data/SClientDataSet.h"
#include "framework/GridHelpers.h"
#include "framework/TApplication.h"
#include "framework/TComponent.h"
#include "framework/TDBGrid.h"
#include "framework/TDataSource.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::framework {
namespace {

// An in-memory dataset of n rows: K (integer, "Clave"), NOMBRE (text, "Nombre").
void Fill(data::SClientDataSet& ds, int n) {
    ds.FieldDefs().Add(QStringLiteral("K"), data::TFieldType::ftInteger).DisplayLabel = QStringLiteral("Clave");
    ds.FieldDefs().Add(QStringLiteral("NOMBRE"), data::TFieldType::ftString, 20).DisplayLabel =
        QStringLiteral("Nombre");
    // The field definitions must be in place by now, since the dataset is created from them.
    ds.CreateDataSet();
    for (int i = 1; i <= n; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("K")).SetAsInteger(i);
        ds.FieldByName(QStringLiteral("NOMBRE")).SetAsString(QStringLiteral("N%1").arg(i));
        ds.Post();
    }
}

TEST(DataGrid, ColumnsInTheFormsOrderTitledByLabels) {
    data::SClientDataSet ds(QStringLiteral("Qry"));
    Fill(ds, 3);
    TDataSource source(QStringLiteral("DtsFrm"));
    TDBGrid grid;
    // The reverse of the dataset's field order, so column 0 can show NOMBRE only if the grid's own
    // columns decide.
    grid.Columns().Add(QStringLiteral("NOMBRE"));
    grid.Columns().Add(QStringLiteral("K"));
    grid.SetDataSource(&source);
    source.SetDataSet(&ds);
    const DataSetTableModel& model = grid.Model();
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Nombre"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Clave"));
    EXPECT_EQ(model.rowCount(), 3);
    // Row 2 is the third record, with N3 in column 0 and 3 in column 1.
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), QStringLiteral("N3"));
    EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole).toString(), QStringLiteral("3"));

    // Closing drops the rows, but the columns and the titles taken from the labels stay.
    ds.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Clave"));
}

TEST(DataGrid, EveryRowTheDataSetHoldsIsListedAtOnce) {
    data::SClientDataSet ds(QStringLiteral("Qry"));
    // Two full batches and five rows more, so a model that listed its rows batch by batch would
    // report fewer at first.
    Fill(ds, DataSetTableModel::kBatch * 2 + 5);
    DataSetTableModel model;
    // With no grid columns given, the model shows the dataset's two fields in their own order, so
    // column 0 is K.
    model.SetSource(&ds, nullptr);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), DataSetTableModel::kBatch * 2 + 5);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(model.data(model.index(DataSetTableModel::kBatch * 2 + 4, 0), Qt::DisplayRole).toString(),
              QString::number(DataSetTableModel::kBatch * 2 + 5));
}

TEST(GridHelpers, NumeroColumnaFindsTheFirstColumnOfTheField) {
    TDBGrid grid;
    grid.setObjectName(QStringLiteral("DBGrid1"));
    // COD_EMPL stands at 1 and 2, and the lookup must give 1.
    for (const char* f : {"NRO_CONT", "COD_EMPL", "COD_EMPL", "VAL_TRAN"}) grid.Columns().Add(QString::fromLatin1(f));
    EXPECT_EQ(NumeroColumna(grid, QStringLiteral("NRO_CONT")), 0);
    EXPECT_EQ(NumeroColumna(grid, QStringLiteral("COD_EMPL")), 1);
    EXPECT_EQ(NumeroColumna(grid, QStringLiteral("VAL_TRAN")), 3);
    try {
        // The match is case-sensitive: VAL_TRAN is at 3, yet val_tran raises the error, which
        // names the grid and the field.
        NumeroColumna(grid, QStringLiteral("val_tran"));
        FAIL() << "found";
    } catch (const util::EListError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("La grilla DBGrid1 no tiene columna del campo val_tran."));
    }
}

TEST(GridHelpers, BuscarDatasetThroughTheOwnersName) {
    // Two datasets share one name, so comparing addresses tells which of them a lookup returned.
    data::SClientDataSet qry(QStringLiteral("QryNmIncos"));
    data::SClientDataSet copy(QStringLiteral("QryNmIncos"));
    data::SClientDataSet lone(QStringLiteral("QrySuelto"));
    // A dataset that no component holds has no owner name to go by, and the lookup throws.
    EXPECT_THROW(BuscarDataset(lone), util::Exception);

    // An owner name without "_" gives back the dataset itself.
    TComponent plain(QStringLiteral("DtmNmIncos"), &Application());
    plain.AddDataSet(qry);
    EXPECT_EQ(BuscarDataset(qry), &qry);

    // With "_" the result is what the application's component of that name holds.
    TComponent moduleOwner(QStringLiteral("Dtm_NmIncos"));
    // This owner is not registered under the application, so its name finds no component there and
    // the error quotes it.
    moduleOwner.AddDataSet(qry);
    try {
        BuscarDataset(qry);
        FAIL() << "found";
    } catch (const util::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Dtm_NmIncos"))) << e.Message().toStdString();
    }
    // The capitals still match Dtm_NmIncos, so component names compare without regard to case; the
    // result is the registered component's copy, not qry.
    TComponent registered(QStringLiteral("DTM_NMINCOS"), &Application());
    registered.AddDataSet(copy);
    EXPECT_EQ(BuscarDataset(qry), &copy);

    TComponent empty(QStringLiteral("Frm_Vacio"), &Application());
    empty.AddDataSet(lone);
    // A plain component bearing a dataset's name, kept for the cast check at the end.
    TComponent notADataSet(QStringLiteral("QrySuelto"), &registered);
    data::SClientDataSet other(QStringLiteral("QryOtro"));
    empty.AddDataSet(other);
    EXPECT_EQ(BuscarDataset(other), &other);

    // The registered Frm_X is found but holds nothing called QryNoEsta, which gives null rather
    // than an exception.
    TComponent holder(QStringLiteral("Frm_X"), &Application());
    data::SClientDataSet missing(QStringLiteral("QryNoEsta"));
    TComponent outside(QStringLiteral("Frm_X"));
    outside.AddDataSet(missing);
    EXPECT_EQ(BuscarDataset(missing), nullptr);

    // The owner's name leads to the registered component, where QrySuelto is the plain component,
    // so the cast to a dataset throws.
    data::SClientDataSet castMe(QStringLiteral("QrySuelto"));
    TComponent castOwner(QStringLiteral("DTM_NMINCOS"));
    castOwner.AddDataSet(castMe);
    EXPECT_THROW(BuscarDataset(castMe), util::EInvalidCast);
}

}  // namespace
}  // namespace zelvar::framework

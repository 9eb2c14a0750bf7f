/*
 * Checks the base form: its named controls and layout, the server identity it hands to its
 * connection, and the datasets it works with. The first tests need only a form; those on the
 * database fixture create their tables and serve them through an in-process connection, so a query
 * travels from the client dataset through the server to a real database. The session globals and
 * the application's Tag are shared by the whole process, so a test that sets them puts them back
 * before it ends.
 */
#include "data/SClientDataSet.h"
#include "data/SDatabase.h"
#include "framework/TApplication.h"
#include "framework/TFrmFormaProcesos.h"
#include "framework/TZRDBQbe.h"
#include "framework/Ugnproce.h"
#include "server/ServerServices.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QScrollArea>

namespace zelvar::framework {
namespace {

TEST(BaseForm, ControlsCarryTheirNames) {
    TFrmFormaProcesos form(QStringLiteral("FrmPrueba"));
    for (const char* name : {"PnlOkCancel", "ZRDBQbe1", "BitBtnAcepta", "BitBtnCancela", "BitBtnAyuda", "ScBFrm"})
        EXPECT_NE(form.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(form.ZRDBQbe1->parentWidget(), form.PnlOkCancel);
    EXPECT_EQ(Application().FindComponent(QStringLiteral("FrmPrueba")), &form.Component());
}

TEST(BaseForm, ButtonPanelCentredOnResize) {
    TFrmFormaProcesos form(QStringLiteral("FrmPrueba"));
    // The odd width pins the rounding: whatever is left over after subtracting the panel width is
    // halved by integer division. 640 comes last because the width check after CambiarAltura
    // relies on it.
    for (int width : {800, 801, 640}) {
        form.CambiarTamano(width, 500);
        EXPECT_EQ(form.PnlOkCancel->x(), (width - form.PnlOkCancel->width()) / 2) << width;
    }
    form.CambiarAltura(420);
    EXPECT_EQ(form.height(), 420);
    EXPECT_EQ(form.width(), 640);
}

TEST(BaseForm, ServerIdentityFromTheSession) {
    gStServerGUID = QStringLiteral("{6CECCDDA-33FC-4D1A-85FF-F9E95809068F}");
    gStServerName = QStringLiteral("ZNmIncos.ZNmIncosDmr");
    TFrmFormaProcesos form(QStringLiteral("FrmPrueba"));
    form.FormCreate();
    EXPECT_EQ(form.DCOMCnction.ServerGUID(), gStServerGUID);
    EXPECT_EQ(form.DCOMCnction.ServerName(), gStServerName);
    // The identity lives in globals that outlive the form, so later tests would otherwise start
    // with this server.
    ClearSessionGlobals();
}

class BaseFormData : public testing::DatabaseTest {};

TEST_P(BaseFormData, CompanyDataSetReadsTheSessionCompany) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE GN_EMPRE (COD_EMPR SMALLINT, NOM_EMPR VARCHAR(60), NIT_EMPR "
                                "VARCHAR(20), PAI_EMPR SMALLINT, BMP_REPO %1)")
                     .arg(IsPostgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    Db().ExecSQL(QStringLiteral("INSERT INTO GN_EMPRE VALUES (1, 'UNO', '1-1', 169, NULL)"));
    Db().ExecSQL(QStringLiteral("INSERT INTO GN_EMPRE VALUES (2, 'DOS', '2-2', 169, NULL)"));
    TFrmFormaProcesos form(QStringLiteral("FrmPrueba"));
    server::ConnectInProcess(form.DCOMCnction, Db());
    // 0x30002 holds 3 in its high 16 bits and 2 in its low 16 bits. Company 2 is the row expected
    // back, so the high part must not reach the query.
    Application().Tag = 0x30002;
    data::SClientDataSet& empresa = form.CompanyDataSet();
    // Reset before the first ASSERT, which returns from the test on failure and would leave the
    // tag set for the tests after it.
    Application().Tag = 0;
    ASSERT_EQ(empresa.RecordCount(), 1);
    EXPECT_EQ(empresa.FieldByName(QStringLiteral("NOM_EMPR")).AsString(), QStringLiteral("DOS"));
    for (const char* field : {"NIT_EMPR", "PAI_EMPR", "BMP_REPO"})
        EXPECT_NE(empresa.FindField(QString::fromLatin1(field)), nullptr) << field;
}

TEST_P(BaseFormData, QueryByExampleBindsValuesAfterWhere) {
    Db().ExecSQL(QStringLiteral("CREATE TABLE T (K INTEGER, NOMBRE VARCHAR(20))"));
    // The doubled quote is SQL escaping; the stored name is o'brien, with a single one.
    Db().ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, 'ana'), (2, 'Luis'), (3, 'o''brien')"));
    data::SDCOMConnection conn;
    server::ConnectInProcess(conn, Db());
    data::SClientDataSet qry(QStringLiteral("Qry"));
    qry.SetRemoteServer(&conn);
    qry.SetProviderName(QStringLiteral("DtsPTemporal"));
    // The ORDER BY matters: an added condition has to go in before it, and must join the existing
    // WHERE without losing the :PK parameter.
    qry.SetCommandText(QStringLiteral("SELECT K, NOMBRE FROM T\r\n WHERE K > :PK\r\n ORDER BY K\r\n"));

    TZRDBQbe qbe;
    qbe.SetDataset(&qry);
    qbe.SQLUpperCase = true;
    int setups = 0;
    // PK gets its value here, while the conditions are being applied, and not before the call.
    qbe.OnSetupParametros = [&] {
        ++setups;
        qry.ParamByName(QStringLiteral("PK")).SetAsInteger(0);
    };
    // The upper-case value finds the lower-case row 3 because SQLUpperCase is on.
    qbe.ApplyConditions({{QStringLiteral("NOMBRE"), QStringLiteral("="), util::Variant(QStringLiteral("O'BRIEN"))}});
    EXPECT_EQ(setups, 1);
    ASSERT_TRUE(qry.Active());
    ASSERT_EQ(qry.RecordCount(), 1);
    EXPECT_EQ(qry.FieldByName(QStringLiteral("K")).AsInteger(), 3);
    // The value must travel as a parameter, so the quote in it cannot end a literal in the SQL
    // text.
    EXPECT_FALSE(qry.CommandText().contains(QStringLiteral("BRIEN")));

    // With no conditions the text returns to the original, character for character, so conditions
    // do not pile up from one call to the next. K > 0 then lets all three rows through.
    qbe.ApplyConditions({});
    EXPECT_EQ(qry.RecordCount(), 3);
    EXPECT_EQ(qry.CommandText(), QStringLiteral("SELECT K, NOMBRE FROM T\r\n WHERE K > :PK\r\n ORDER BY K\r\n"));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(BaseFormData);

}  // namespace
}  // namespace zelvar::framework

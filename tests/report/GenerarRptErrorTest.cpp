// GenerarRptError on a real database through the in-process application server.
#include "data/SDCOMConnection.h"
#include "db/DemoLogo.h"
#include "db/Schema.h"
#include "library/TDtmGnLibre.h"
#include "server/ServerServices.h"
#include "tests/report/PdfReader.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace zelvar::testing {
namespace {

// Sets up a database with one program and company 3, connects the in-process server and opens the
// company dataset that the report takes as input.
class GenerarRptErrorTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked before the database is used.
        if (IsSkipped() || HasFatalFailure()) return;
        db::CreateSchema(Db().SqlDatabase(), Db().Kind(),
                         OnSuiteSchema() ? db::SuiteSchema::Exact : db::SuiteSchema::Demo, !OnSuiteSchema());
        Db().ExecSQL(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG) VALUES ('ZNMINCOS')"));
        QSqlQuery insert(Db().SqlDatabase());
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO) VALUES (3, 'NÓMINAS DEL SUR', "
            "'890900-1', 169, :logo)")));
        // The logo is binary, so it is bound as a parameter and not written into the statement.
        insert.bindValue(QStringLiteral(":logo"), db::demo::CompanyLogoPng(2));
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        server::ConnectInProcess(dcom, Db());

        company.SetRemoteServer(&dcom);
        company.SetProviderName(QStringLiteral("DtsPTemporal"));
        company.SetCommandText(QStringLiteral(
            "SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
        company.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(3);
        company.Open();
    }

    // The thread number is also passed as the code of the entry, so it is what the report prints
    // before the colon, as in "2: Otro hilo".
    void Log(int32_t session, int32_t thread, const QString& message) {
        lib.InicLog(QStringLiteral("ZNMINCOS"), 3, session, Db(), QStringLiteral("ANA"), util::EncodeDate(2024, 4, 30),
                    QString(), thread);
        lib.GrabarLog(util::Variant(thread), message);
    }

    QTemporaryDir dir;
    // Declared before the dataset, which is therefore destroyed first, while its server connection
    // still exists.
    data::SDCOMConnection dcom{QStringLiteral("DCOMCnction")};
    data::SClientDataSet company{QStringLiteral("QryGnEmpre")};
    TDtmGnLibre lib;
};

TEST_P(GenerarRptErrorTest, PrintsTheListThenTheSessionLogOfTheCompany) {
    Log(77, 1, QStringLiteral("Fila de la sesión"));
    Log(77, 2, QStringLiteral("Otro hilo"));
    Log(78, 1, QStringLiteral("Otra sesión"));
    // Without arguments the log starts in memory, and GrabarLogCli adds to that list and not to
    // the table. This is why the query below finds 2 rows although three entries are printed.
    lib.InicLog();
    lib.GrabarLogCli(util::Variant(QStringLiteral("900")), QStringLiteral("En memoria"));

    lib.gSmCodigoEmpresa = 3;
    lib.gStCodUsua = QStringLiteral("ANA");
    lib.gStCodProg = QStringLiteral("ZNmIncos");
    // A blank title counts as none, and the report falls back to "Reporte Errores".
    lib.gStTituloRpt = QStringLiteral(" ");
    lib.RptErrores.ExportFile = dir.filePath(QStringLiteral("errores.pdf"));
    lib.GenerarRptError(77, company, false);

    EXPECT_TRUE(lib.QryGnDloge.Active());
    EXPECT_EQ(lib.QryGnDloge.RecordCount(), 2);
    // The program filter stays null even though gStCodProg is set, so the rows are not narrowed by
    // program.
    EXPECT_TRUE(lib.QryGnDloge.ParamByName(QStringLiteral("PST_COD_PROG")).IsNull());
    const PdfReader pdf(lib.RptErrores.ExportFile);
    ASSERT_EQ(pdf.PageCount(), 1);
    const QString text = pdf.Text(0);
    for (const char* expected :
         {"NÓMINAS DEL SUR", "NIT: 890900-1", "Reporte Errores", "Usuario: ANA", "Zelvar: ZNmIncos"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // A missing text gives -1. The first check and the two strict comparisons after it therefore
    // prove that all three are there, in this order: memory first, then the session's rows by
    // thread.
    const qsizetype memory = text.indexOf(QStringLiteral("900: En memoria"));
    const qsizetype first = text.indexOf(QStringLiteral("1: Fila de la sesión"));
    const qsizetype second = text.indexOf(QStringLiteral("2: Otro hilo"));
    EXPECT_GE(memory, 0);
    EXPECT_GT(first, memory);
    EXPECT_GT(second, first);
    EXPECT_FALSE(text.contains(QStringLiteral("Otra sesión")));
}

// The company dataset has no server to fetch from. The error must come out of GenerarRptError
// unswallowed, and no PDF may be left behind.
TEST_P(GenerarRptErrorTest, ProviderFailureReachesTheCaller) {
    data::SClientDataSet orphan(QStringLiteral("QryGnEmpre"));  // no remote server
    lib.RptErrores.ExportFile = dir.filePath(QStringLiteral("errores.pdf"));
    EXPECT_THROW(lib.GenerarRptError(77, orphan, false), util::EDatabaseError);
    EXPECT_FALSE(QFile::exists(lib.RptErrores.ExportFile));
}

ZELVAR_INSTANTIATE_DATABASE_TESTS(GenerarRptErrorTest);
ZELVAR_INSTANTIATE_SUITE_SCHEMA_TESTS(GenerarRptErrorTest);

}  // namespace
}  // namespace zelvar::testing

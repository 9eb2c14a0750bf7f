// znmincos form: the interface form in a window of its own, on the demo database or the
// one named, until a host loads the module.
#include "apps/znmincos/Commands.h"
#include "apps/znmincos/ConnectionChoice.h"
#include "apps/znmincos/DemoDatabase.h"
#include "data/SDatabase.h"
#include "framework/QtTexts.h"
#include "framework/TApplication.h"
#include "framework/Ugnproce.h"
#include "interface/TDtmNmIncos.h"
#include "interface/TFrmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "module/Identities.h"
#include "progress/TFrmInfoP50.h"
#include "server/ServerServices.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace zelvar::apps {

namespace {

// Converts to the local 8-bit encoding so that accented letters suit the console, and writes by
// explicit length.
void PrintError(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

}  // namespace

// Runs the form from connection to event loop inside one try block, so the database, modules and
// windows are locals that live until exec returns. Both kinds of caught exception are printed and
// end in kExitFailure; otherwise the result is the event loop's own code.
int RunForm(const Options& options) {
    int32_t company = 0;
    // The company is later narrowed to int16_t, so the range is checked on the 32-bit value first:
    // 40000 parses but would not fit.
    if (!util::TryStrToInt(options.company, company) || company < 1 || company > 32767) {
        PrintError(QStringLiteral("Empresa no válida: %1").arg(options.company));
        return kExitFailure;
    }
    try {
        ConnectionChoice choice = ChooseConnection(options.alias, options.db, options.user);
        if (choice.params.DriverID == data::kDriverSQLite && !QFileInfo::exists(choice.params.Database)) {
            // A missing SQLite file is created just for the default demo. A database the user
            // named must exist, so a mistyped path raises instead of producing a new one.
            if (!choice.isDefaultDemo)
                throw util::EDatabaseError(QStringLiteral("La base de datos %1 no existe.")
                                               .arg(QDir::toNativeSeparators(choice.params.Database)));
            PrintError(QStringLiteral("Creando la base de demostración %1 ...")
                           .arg(QDir::toNativeSeparators(choice.params.Database)));
            CreateDemoDatabase(choice.params, nullptr);
        }
        // Has to come before SetParams, so that the parameters handed to the database already hold
        // what it supplies.
        SupplyPassword(choice.params);
        data::SDatabase database(QStringLiteral("DBZNmIncos"));
        database.SetParams(choice.params);
        database.Open();

        // The session as a host would leave it.
        framework::Application().Tag = company;
        framework::gStServerGUID = QString::fromUtf16(module::kServerGUID);
        framework::gStServerName = QString::fromUtf16(module::kServerName);
        // Falls back to the login name when the connection has no user; with USER unset as well
        // the code stays empty.
        framework::gStCodiUsua =
            choice.params.UserName.isEmpty() ? qEnvironmentVariable("USER") : choice.params.UserName;
        QApplication::setApplicationDisplayName(QStringLiteral("Interfaz Contable Quadrel"));
        framework::InstallQtSpanishTexts();

        // Declared before the data module and the form that receive it, and therefore destroyed
        // after them.
        TDtmGnLibre libre;
        interface::TDtmNmIncos dtm(libre, nullptr);
        dtm.SetCodigoEmpresa(int16_t(company));
        interface::TFrmNmIncos form(libre, dtm);
        // Ties the form's connection to the database opened above, before the form is shown and
        // can be used.
        server::ConnectInProcess(form.DCOMCnction, database);
        progress::TFrmInfoP50 progressWindow(&form);
        // The form gets a plain pointer to a local; the window stays valid because exec below does
        // not return while the form is in use.
        form.SetProgressWindow(&progressWindow);
        form.resize(1000, 620);
        form.show();
        return QApplication::exec();
    } catch (const util::Exception& e) {
        PrintError(e.Message());
    } catch (const std::exception& e) {
        PrintError(QString::fromUtf8(e.what()));
    }
    return kExitFailure;
}

}  // namespace zelvar::apps

/*
 * Turns the command-line arguments of znmincos into an Options value and supplies the help texts.
 * Parsing first settles the command, then derives from it which options are accepted, walks the
 * remaining arguments once, and finally checks required and conflicting options. Every refusal is
 * a UsageError with a Spanish message; no file or database is touched here. Most values stay as
 * text, so dates, numbers of jobs and similar values are not validated at this point. The help
 * texts are written by hand and have to be kept in step with the parser.
 */
#include "apps/znmincos/CommandLine.h"

namespace zelvar::apps {

namespace {

// Takes the value of an option written "--name value" or "--name=value".
bool TakeValue(const QStringList& args, int& i, const QString& name, QString& value) {
    // Only the exact name or the name followed by "=" matches. "--companies=1,2" is therefore not
    // mistaken for --company, although that option is tried earlier.
    const QString& arg = args.at(i);
    if (arg == name) {
        if (i + 1 >= args.size()) throw UsageError(QStringLiteral("Falta el valor de %1.").arg(name));
        // Advances the caller's index, so the loop does not read the value again as an argument.
        // The value is taken whatever it looks like: "--db --user" stores "--user" as the
        // database.
        value = args.at(++i);
        return true;
    }
    if (arg.startsWith(name + u'=')) {
        // For "--date=31/01/2024" the name has 6 characters, so the text from position 7 is
        // "31/01/2024". Nothing after the "=" gives an empty value, which counts as matched; the
        // caller decides whether that is allowed.
        value = arg.mid(name.size() + 1);
        return true;
    }
    return false;
}

// Refuses combinations of options that cannot work together. It also runs for explain because of
// the round-off options; explain cannot set the company lists, the server or the output files, so
// those checks concern export alone.
void CheckBatchOptions(const Options& options) {
    // Counts how many ways of choosing companies were used: "--company 2 --all-companies" gives 1
    // + 0 + 1 = 2 and is refused. companyGiven is counted instead of the company's text because it
    // records that the option was really typed.
    const int ways = int(options.companyGiven) + int(!options.companies.isEmpty()) + int(options.allCompanies);
    if (ways > 1) throw UsageError(QStringLiteral("Use una sola de --company, --companies y --all-companies."));
    // A single name in --companies is already a batch; what counts is the option, not the number
    // of companies in it.
    const bool batch = !options.companies.isEmpty() || options.allCompanies;
    // These options name one output file each, while a batch produces a result for every company.
    if (batch && !options.summaryJson.isEmpty())
        throw UsageError(
            QStringLiteral("Con varias empresas no se usa --summary-json: el resumen de cada una se muestra y "
                           "la tabla final los reúne."));
    if (batch && !options.report.isEmpty())
        throw UsageError(
            QStringLiteral("Con varias empresas no se usa --report: use znmincos report con la sesión de "
                           "cada empresa."));
    if (options.allCompanies && !options.server.isEmpty())
        throw UsageError(
            QStringLiteral("--all-companies necesita la base directa: con --server nombre las empresas con "
                           "--companies."));
    // roundOffAccount is an optional: unset means the option was not typed, while a blank value
    // means it was typed without an account. Only the second is an error.
    if (options.roundOffAccount && options.roundOffAccount->trimmed().isEmpty())
        throw UsageError(QStringLiteral("Falta el valor de --round-off-account."));
    // Looks at the command line alone, so an account configured in Textos.ini does not satisfy it;
    // the limit must be typed together with its account.
    if (!options.roundOffLimit.isEmpty() && !options.roundOffAccount)
        throw UsageError(QStringLiteral("--round-off-limit va con --round-off-account."));
}

// A file option given empty would silently fall back to the default or to nothing.
bool TakeFile(const QStringList& args, int& i, const QString& name, QString& value) {
    // False means that the argument is another option, so the caller's chain goes on to the next
    // one.
    if (!TakeValue(args, i, name, value)) return false;
    // Reached with "--out=" as well as with an empty quoted argument after the name.
    if (value.isEmpty()) throw UsageError(QStringLiteral("El archivo de %1 no puede quedar vacío.").arg(name));
    return true;
}

// Companies are typed in decimal: "0x2" or "1e1" is no company 2 or 10.
bool IsDecimal(const QString& text) {
    // Spaces around the number are tolerated for the test only; the caller stores the text as
    // typed.
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Starts after a sign if there is one and compares with '0' to '9' directly, so digits of
    // other scripts are refused. A minus passes: "-3" is decimal, and its range is not checked
    // here.
    for (qsizetype i = t.startsWith(u'+') || t.startsWith(u'-') ? 1 : 0; i < t.size(); ++i)
        if (t.at(i) < u'0' || t.at(i) > u'9') return false;
    // Only a lone sign is still to be refused: "+" has size 1 and no digit, "7" has size 1 and is
    // a digit, "+7" has size 2.
    return t.size() > 1 || t.at(0).isDigit();
}

}  // namespace

// Expects the arguments without the program name, the command being the first. Options from a
// successful call have passed the checks on missing and conflicting options, except when help was
// asked for, which returns early.
Options ParseCommandLine(const QStringList& arguments) {
    Options options;
    // No arguments is not an error here: the caller gets the default Options and decides what to
    // do with them.
    if (arguments.isEmpty()) return options;

    const QString& first = arguments.first();
    // Help as the first word takes one optional topic and ignores what follows. The topic is not
    // checked, because HelpText answers an unknown one with the general text.
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") || first == QStringLiteral("help")) {
        options.command = Command::Help;
        options.helpTopic = arguments.size() > 1 ? arguments.at(1) : QString();
        return options;
    }
    // Names must match exactly, including case. The two complete forms of admin are tested before
    // the bare word, which would otherwise catch them and raise its usage message.
    if (first == QStringLiteral("export"))
        options.command = Command::Export;
    else if (first == QStringLiteral("demo-db"))
        options.command = Command::DemoDb;
    else if (first == QStringLiteral("report"))
        options.command = Command::Report;
    else if (first == QStringLiteral("form"))
        options.command = Command::Form;
    else if (first == QStringLiteral("history"))
        options.command = Command::History;
    else if (first == QStringLiteral("verify"))
        options.command = Command::Verify;
    else if (first == QStringLiteral("explain"))
        options.command = Command::Explain;
    else if (first == QStringLiteral("reverse"))
        options.command = Command::Reverse;
    else if (first == QStringLiteral("admin") && arguments.size() > 1 &&
             arguments.at(1) == QStringLiteral("create-tables"))
        options.command = Command::CreateTables;
    else if (first == QStringLiteral("admin") && arguments.size() > 1 &&
             (arguments.at(1) == QStringLiteral("--help") || arguments.at(1) == QStringLiteral("-h"))) {
        // "admin --help" names no subcommand, so it becomes a help request at once and the
        // remaining arguments are not read.
        options.command = Command::Help;
        options.helpTopic = first;
        return options;
    } else if (first == QStringLiteral("admin"))
        throw UsageError(
            QStringLiteral("Use: znmincos admin create-tables [--alias NOMBRE | --db URL] [--user USUARIO]"));
    else
        throw UsageError(QStringLiteral("Orden desconocida: %1").arg(first));

    // These flags decide which options the command accepts. An option whose flag is false is
    // skipped by its branch below and ends as an unknown option, so a new command has to be added
    // to each flag it needs.
    const bool isExport = options.command == Command::Export;
    const bool isReport = options.command == Command::Report;
    const bool isForm = options.command == Command::Form;
    const bool isExplain = options.command == Command::Explain;
    const bool takesFile = options.command == Command::Verify || options.command == Command::Reverse;
    // Also opens --company below, which is how history, export and explain get it; report and form
    // are named there separately.
    const bool takesDate = isExport || isExplain || options.command == Command::History;
    // demo-db works on the included database or on a --db URL, so naming an alias is refused for
    // it.
    const bool takesAlias = options.command != Command::DemoDb;
    const bool takesJson = options.command == Command::History || options.command == Command::Verify || isExplain;
    bool optionsEnded = false;  // after "--" every argument is the FILE, even one starting with "-"
    // Skips the command itself: one word for most, two for "admin create-tables". TakeValue may
    // advance i further within a turn.
    for (int i = options.command == Command::CreateTables ? 2 : 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        QString value;
        // Only the first "--" ends the options. In "verify -- --" the second one is the file's
        // name.
        if (!optionsEnded && arg == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (optionsEnded) {
            // Refuses anything after "--" for a command that takes no file, and a second file for
            // one that does.
            if (!takesFile || !options.file.isEmpty())
                throw UsageError(QStringLiteral("Argumento de más para %1: %2").arg(first, arg));
            options.file = arg;
        } else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            // The walk goes on after this, so a wrong option later in the line is still reported;
            // only the checks after the loop are skipped.
            options.help = true;
            // HelpText knows this command by the topic "admin", not by "create-tables".
            options.helpTopic = options.command == Command::CreateTables ? QStringLiteral("admin") : first;
        } else if (TakeValue(arguments, i, QStringLiteral("--db"), value)) {
            // When an option is repeated the last value wins, as each branch overwrites the field;
            // --where is the exception.
            options.db = value;
        } else if (TakeValue(arguments, i, QStringLiteral("--user"), value)) {
            options.user = value;
        } else if (takesDate && TakeValue(arguments, i, QStringLiteral("--date"), value)) {
            // Kept as typed. After the loop it is only tested for being present, and only for
            // export and explain; history may go without it.
            options.date = value;
        } else if ((takesDate || isReport || isForm) && TakeValue(arguments, i, QStringLiteral("--company"), value)) {
            // Checked here so that the message shows the text exactly as the user typed it.
            if (!IsDecimal(value)) throw UsageError(QStringLiteral("Empresa no válida: %1").arg(value));
            options.company = value;
            // Lets CheckBatchOptions tell a typed --company 1 from a company nobody chose.
            options.companyGiven = true;
        } else if (isExport && TakeFile(arguments, i, QStringLiteral("--out"), value)) {
            options.out = value;
        } else if ((isExport || isExplain) && TakeValue(arguments, i, QStringLiteral("--where"), value)) {
            // Conditions accumulate in the order typed, since the option may be repeated and all
            // of them must hold.
            options.where << value;
        } else if (takesAlias && TakeValue(arguments, i, QStringLiteral("--alias"), value)) {
            options.alias = value;
        } else if (isExport && TakeValue(arguments, i, QStringLiteral("--server"), value)) {
            options.server = value;
        } else if (isExport && TakeValue(arguments, i, QStringLiteral("--encoding"), value)) {
            options.encoding = value;
        } else if (isExport && TakeValue(arguments, i, QStringLiteral("--jobs"), value)) {
            // Any text is accepted here, even one that is no number; the same goes for --encoding
            // and --companies.
            options.jobs = value;
        } else if (isExport && TakeFile(arguments, i, QStringLiteral("--report"), value)) {
            options.report = value;
        } else if (isReport && TakeValue(arguments, i, QStringLiteral("--session"), value)) {
            options.session = value;
        } else if (isReport && TakeFile(arguments, i, QStringLiteral("--pdf"), value)) {
            options.pdf = value;
        } else if (isExport && TakeFile(arguments, i, QStringLiteral("--summary-json"), value)) {
            options.summaryJson = value;
        } else if ((isExport || isExplain) && TakeValue(arguments, i, QStringLiteral("--round-off-account"), value)) {
            // Assigned even when empty, which makes the optional set, so CheckBatchOptions can
            // refuse the blank account instead of treating it as absent.
            options.roundOffAccount = value;
        } else if ((isExport || isExplain) && TakeValue(arguments, i, QStringLiteral("--round-off-limit"), value)) {
            options.roundOffLimit = value;
        } else if (isExport && TakeValue(arguments, i, QStringLiteral("--companies"), value)) {
            options.companies = value;
        } else if (isExport && arg == QStringLiteral("--all-companies")) {
            options.allCompanies = true;
        } else if (options.command == Command::DemoDb && arg == QStringLiteral("--suite-schema")) {
            options.suiteSchema = true;
        } else if (isExport && arg == QStringLiteral("--dry-run")) {
            options.dryRun = true;
        } else if (isExport && arg == QStringLiteral("--allow-unbalanced")) {
            options.allowUnbalanced = true;
        } else if ((isExport || options.command == Command::Reverse) && arg == QStringLiteral("--again")) {
            // Shared by export and reverse, where it allows repeating what the register already
            // shows as done.
            options.again = true;
        } else if (isExplain && TakeValue(arguments, i, QStringLiteral("--line"), value)) {
            options.line = value;
        } else if (isExplain && TakeValue(arguments, i, QStringLiteral("--key"), value)) {
            options.key = value;
        } else if (arg == QStringLiteral("--quiet") || arg == QStringLiteral("-q")) {
            // Accepted by every command that reaches this loop, like --db, --user, --password-file
            // and --help.
            options.quiet = true;
        } else if (takesJson && arg == QStringLiteral("--json")) {
            options.json = true;
        } else if (TakeValue(arguments, i, QStringLiteral("--password-file"), value)) {
            // Tried before the refusal of --password below. Neither test there matches this name,
            // since one wants the exact word and the other a "=" right after it.
            options.passwordFile = value;
        } else if (takesFile && !arg.startsWith(QStringLiteral("--")) && options.file.isEmpty()) {
            // A file without "--" before it may start with one dash but not with two: "-enero.txt"
            // is taken, "--enero.txt" needs the terminator. -h and -q were matched earlier. A
            // second file fails this test and is refused as an unknown option.
            options.file = arg;
        } else if (arg == QStringLiteral("--password") || arg.startsWith(QStringLiteral("--password="))) {
            // Arguments can be seen in process lists and shell histories. The case has its own
            // message because the general one below repeats the argument, and with
            // "--password=..." that would print the password.
            throw UsageError(QStringLiteral(
                "La contraseña no se acepta como argumento: use --password-file, ZELVAR_DB_PASSWORD o escríbala "
                "cuando se pida."));
        } else {
            // Catches misspelled options and also valid ones that belong to another command, such
            // as --pdf given to export.
            throw UsageError(QStringLiteral("Opción desconocida para %1: %2").arg(first, arg));
        }
    }
    // Must stand before the required options are checked, so that "export --help" works without a
    // date.
    if (options.help) return options;
    if ((isExport || isExplain) && options.date.isEmpty()) throw UsageError(QStringLiteral("Falta --date dd/mm/aaaa."));
    if (takesFile && options.file.isEmpty()) throw UsageError(QStringLiteral("Falta el ARCHIVO."));
    // The two tests are equal when both are empty or both are filled, so this asks for exactly one
    // of --line and --key. "--line=" counts as not given.
    if (isExplain && options.line.isEmpty() == options.key.isEmpty())
        throw UsageError(QStringLiteral("Use --line K o --key CUENTA,CCOSTO,NATURALEZA,ADICIONAL,TERCERO."));
    if (isReport && options.session.isEmpty()) throw UsageError(QStringLiteral("Falta --session N."));
    if (isReport && options.pdf.isEmpty()) throw UsageError(QStringLiteral("Falta --pdf ARCHIVO."));
    // Holds for every command, as both name the database to open.
    if (!options.alias.isEmpty() && !options.db.isEmpty())
        throw UsageError(QStringLiteral("Use --alias o --db, no ambos."));
    // Runs before the check on --server below, so "--server" with both "--all-companies" and
    // "--db" is told about the companies first.
    if (isExport || isExplain) CheckBatchOptions(options);
    // With a server the database is chosen on its side, so naming one here as well would be
    // ambiguous.
    if (!options.server.isEmpty() && (!options.alias.isEmpty() || !options.db.isEmpty()))
        throw UsageError(
            QStringLiteral("Con --server la base es la del servidor de aplicaciones: no use --alias ni --db."));
    return options;
}

// Puts the text together from blocks, so that the help of one command and the general help share
// the same wording. It only returns the text; printing is left to the caller.
QString HelpText(const QString& topic) {
    // Has to agree with the branches that ParseCommandLine opens for export: an option added there
    // is unknown to users until it is described here. Options accepted by every command, such as
    // --quiet, belong in commonHelp instead.
    const QString exportHelp = QStringLiteral(
        "znmincos export --date dd/mm/aaaa [--company N] [--out ARCHIVO] [--where CONDICION]...\n"
        "                [--alias NOMBRE | --db URL | --server URL] [--user USUARIO]\n"
        "                [--encoding PAGINA] [--jobs N]\n"
        "                [--report ARCHIVO.pdf]\n"
        "                [--dry-run] [--summary-json ARCHIVO] [--allow-unbalanced] [--again]\n"
        "                [--round-off-account CUENTA [--round-off-limit N]]\n"
        "                [--companies N,N,... | --all-companies]\n"
        "\n"
        "  Escribe la interfaz contable de la fecha de proceso: una línea por clave contable,\n"
        "  con la suma de los registros del detalle de nómina de la empresa.\n"
        "\n"
        "  --date dd/mm/aaaa   fecha de proceso (obligatoria)\n"
        "  --company N         empresa de la sesión (por omisión 1)\n"
        "  --out ARCHIVO       archivo a escribir (por omisión\n"
        "                      <raíz>/Zadi/nm/wrk/ZNmIncos<DDMMAAAA>.txt); un archivo anterior\n"
        "                      se reemplaza sólo cuando el proceso termina, por un archivo\n"
        "                      nuevo (conserva dueño y permisos, no otros enlaces duros);\n"
        "                      un dispositivo o una tubería (/dev/stdout) se escribe directo\n"
        "  --where CONDICION   restringe el detalle como la consulta por ejemplo: CAMPO OPERADOR\n"
        "                      VALOR, con operador = <> < > <= >= o LIKE, p. ej. \"COD_CUEN=250505\",\n"
        "                      \"COD_CCOS>=10\", \"NOM_TNOM LIKE Q%\"; se puede repetir (todas se\n"
        "                      cumplen). Campos: NRO_CONT COD_EMPL NOM_EMPL APE_EMPL COD_IPRO\n"
        "                      TIP_CONT IND_ACTI COD_CARG COD_CENP COD_AREA COD_GPRO COD_TNOM\n"
        "                      COD_CUEN COD_CCOS NAT_TRAN VAL_TRAN CAM_ADI3 NOM_TNOM COD_TERC\n"
        "  --alias NOMBRE      conexión definida en <raíz>/Version/Conexiones.ini\n"
        "  --db URL            sqlite:RUTA, postgresql://usuario@servidor:puerto/base o\n"
        "                      mssql://usuario@servidor:puerto/base; en un servidor,\n"
        "                      ?connect_timeout=S (10) y ?timeout=S (600) limitan en segundos la\n"
        "                      conexión y cada consulta\n"
        "  --server URL        a través del servidor de aplicaciones (zelvar-appserver),\n"
        "                      p. ej. http://127.0.0.1:8611; inicia sesión con --user\n"
        "                      (por omisión el usuario del sistema) y la contraseña\n"
        "  --user USUARIO      usuario de la base cuando el alias o la URL no lo nombran\n"
        "  --encoding PAGINA   página de códigos del archivo (por omisión windows-1252)\n"
        "  --jobs N            conexiones que leen y suman el detalle a la vez (por omisión los\n"
        "                      núcleos, hasta 8); el archivo es el mismo con cualquier valor\n"
        "  --report ARCHIVO    si el proceso tuvo errores, escribe su reporte de errores en PDF\n"
        "  --dry-run           muestra el resumen sin escribir el archivo; sale como saldría el\n"
        "                      proceso (3 si no cuadra, 4 si la fecha ya se exportó)\n"
        "  --summary-json ARCHIVO  escribe también el resumen en JSON (importes como texto)\n"
        "  --allow-unbalanced  escribe el archivo aunque los débitos y los créditos no cuadren\n"
        "  --again             exporta otra vez una fecha ya exportada\n"
        "  --round-off-account CUENTA  agrega al final la línea de redondeo: una línea de esa\n"
        "                      cuenta cuyo importe en unidades enteras hace que los débitos del\n"
        "                      archivo igualen sus créditos (cada línea se redondea por su cuenta);\n"
        "                      también se fija en <raíz>/Version/Textos.ini, sección [ZNmIncos] o\n"
        "                      [ZNmIncos.EmpresaN], clave round-off-account\n"
        "  --round-off-limit N unidades que puede llevar la línea de redondeo (por omisión una por\n"
        "                      cada 100 líneas, al menos una; clave round-off-limit); si la\n"
        "                      diferencia pasa el límite no se escribe el archivo (sale con 3)\n"
        "  --companies N,N,... exporta la fecha de cada empresa nombrada, una tras otra: cada una\n"
        "                      con su archivo (ZNmIncos<DDMMAAAA>_E<N>.txt, en la carpeta de --out\n"
        "                      si se da una), su resumen, su registro y su cuadre; sigue con la\n"
        "                      siguiente si una falla y termina con una tabla; sale con el peor\n"
        "                      código de las empresas\n"
        "  --all-companies     igual, con las empresas de GN_EMPRE que tienen detalle en la fecha\n"
        "\n"
        "  Al final se muestra el resumen: líneas, débitos (naturaleza D), créditos, diferencia,\n"
        "  totales por clase de cuenta y por categoría, y la diferencia de redondeo del archivo.\n"
        "  Si los débitos y los créditos no cuadran, o la fecha ya se exportó, no se escribe el\n"
        "  archivo. Cada archivo escrito queda en el registro de exportaciones (tabla NM_RGINC);\n"
        "  si la base no la tiene y la cuenta no puede crearla, se exporta sin registro y se dice\n"
        "  así (un administrador la crea con znmincos admin create-tables).\n"
        "\n"
        "  Sin --alias ni --db se usa la base de demostración incluida (SQLite).\n"
        "  La contraseña se toma de --password-file, de ZELVAR_DB_PASSWORD o se pide sin eco en\n"
        "  la terminal; nunca de un argumento. La raíz es $ZELVAR_ROOT (por omisión ~/Zelvar).\n"
        "  Ctrl-C detiene el proceso después del registro en curso; el archivo queda con las\n"
        "  líneas escritas hasta ahí (antes de la primera línea, el archivo anterior queda\n"
        "  como estaba). Un segundo Ctrl-C termina en el acto sin tocar el archivo anterior.\n");
    // Its synopsis has no --alias because takesAlias is false for this command.
    const QString demoHelp = QStringLiteral(
        "znmincos demo-db [--db URL] [--user USUARIO] [--suite-schema]\n"
        "\n"
        "  Crea de nuevo la base de demostración (tablas y registros de ejemplo); por omisión\n"
        "  la base SQLite incluida.\n"
        "  --suite-schema      sólo las tablas de la suite, con exactamente las columnas que lee\n"
        "                      y escribe el módulo (sin columnas de auditoría ni índices de la\n"
        "                      demostración, sin las tablas propias del producto): la forma de\n"
        "                      la base de un cliente, para probar el módulo sobre ella\n");
    // Shown for the topic "admin", which both "admin --help" and "admin create-tables --help" set.
    const QString adminHelp = QStringLiteral(
        "znmincos admin create-tables [--alias NOMBRE | --db URL] [--user USUARIO]\n"
        "\n"
        "  Crea en la base las tablas propias del producto que le falten: el registro de\n"
        "  exportaciones NM_RGINC y las sesiones y usuarios del servidor de aplicaciones\n"
        "  (GN_SESAP, GN_USUAP). Las tablas de la suite no se tocan. Se ejecuta con una cuenta\n"
        "  que pueda crear tablas; sin ellas, export funciona sin registro y history y verify\n"
        "  dicen que el registro aún no existe.\n");
    const QString formHelp = QStringLiteral(
        "znmincos form [--alias NOMBRE | --db URL] [--user USUARIO] [--company N]\n"
        "\n"
        "  Abre la forma de la interfaz contable: fecha de proceso, consulta del detalle,\n"
        "  Aceptar escribe el archivo y Errores muestra el reporte. Sin --alias ni --db usa la\n"
        "  base de demostración incluida.\n");
    // history, verify, explain and reverse share one block, so asking for any of them shows all
    // four. The JSON field names listed here are what scripts rely on; a change in the output
    // needs a change in this text.
    const QString registerHelp = QStringLiteral(
        "znmincos history [--company N] [--date dd/mm/aaaa] [--alias NOMBRE | --db URL] [--json]\n"
        "\n"
        "  Lista el registro de exportaciones: empresa, número, fecha, estado (escrito, detenido,\n"
        "  incompleto, no escrito), líneas, débitos, créditos, inicio, usuario, máquina y archivo.\n"
        "  Con --json, una lista de entradas con los campos company, number, processDate, state\n"
        "  (written, stopped, incomplete o failed), lines, debits, credits, codePage, started,\n"
        "  ended, user, machine, file, sha256 y reverses (el número que reversa, o null).\n"
        "\n"
        "znmincos verify [--alias NOMBRE | --db URL] [--json] [--] ARCHIVO\n"
        "\n"
        "  Dice si el archivo es el registrado (mismo SHA-256) y qué exportación lo escribió;\n"
        "  sale con 1 si cambió o no está en el registro. Con --json: file, sha256, result\n"
        "  (registered, changed, notWritten o unknown) y export (la entrada, como en history,\n"
        "  o null).\n"
        "\n"
        "znmincos explain --date dd/mm/aaaa [--company N] (--line K | --key CLAVE) [--where ...]\n"
        "                 [--round-off-account CUENTA [--round-off-limit N]] [--alias NOMBRE | --db URL]\n"
        "                 [--json]\n"
        "\n"
        "  Lista los registros del detalle que suman la línea K del archivo de la fecha, o los de\n"
        "  la CLAVE CUENTA,CCOSTO,NATURALEZA,ADICIONAL,TERCERO tal como se leen en el archivo\n"
        "  (p. ej. \"2505,12,C,07,90\"), con su suma exacta. Si K es la línea de redondeo (la de\n"
        "  --round-off-account o de Textos.ini, como en export), lo dice y muestra el redondeo de\n"
        "  cada línea que la compone. Con --json: processDate, company, line, lineText, key, count,\n"
        "  sum, lineAmount y fileAmount (con --line), y rows, un objeto por registro con los campos\n"
        "  de arriba; para la línea de redondeo, roundOff con account, units, side (debit o\n"
        "  credit), limit, lines (line, key, exact, whole, added) y total. Los importes van como\n"
        "  texto decimal, como en --summary-json.\n"
        "\n"
        "znmincos reverse [--again] [--alias NOMBRE | --db URL] [--] ARCHIVO\n"
        "\n"
        "  Escribe la reversa de una exportación registrada: las mismas líneas con la naturaleza\n"
        "  (campo 6) cambiada 1 <-> 2, en ARCHIVO_REVERSA.txt, y la registra como reversa de esa\n"
        "  exportación. Un archivo que no está en el registro, o que cambió, no se reversa; una\n"
        "  exportación ya reversada sólo con --again.\n");
    // Starts with an empty line because it is always appended after another block. The numbers are
    // a promise to calling scripts, so new meanings should take new numbers.
    const QString exitCodes = QStringLiteral(
        "\n"
        "Códigos de salida: 0 éxito; 1 terminó con errores en algunos registros (listados en\n"
        "la salida de errores con su código); 2 falla (mensaje en la salida de errores);\n"
        "3 los débitos y los créditos no cuadran (no se escribió el archivo); 4 la fecha ya se\n"
        "exportó, o la exportación ya se reversó (no se escribió nada); 5 el archivo se escribió\n"
        "y quedó registrado, pero otra salida (--summary-json, --report) no se pudo escribir;\n"
        "130 detenido por el usuario.\n");
    // Describes what the parser accepts for every command, and like exitCodes it opens with a
    // blank line to set it apart from the block before.
    const QString commonHelp = QStringLiteral(
        "\n"
        "Opciones de todas las órdenes:\n"
        "  --quiet, -q         sólo los errores: sin progreso, resumen ni mensajes (el JSON de\n"
        "                      --json sí se escribe)\n"
        "  --password-file ARCHIVO  la contraseña de la base o del servidor de aplicaciones es la\n"
        "                      primera línea del archivo, que sólo su dueño puede leer (chmod 600);\n"
        "                      manda sobre ZELVAR_DB_PASSWORD y la pregunta en la terminal\n"
        "  --                  termina las opciones: lo que sigue es el ARCHIVO aunque empiece con -\n"
        "\n"
        "  En una terminal el progreso se redibuja en su línea; no con TERM=dumb, ni a un archivo\n"
        "  o una tubería (allí van unas pocas líneas). Con NO_COLOR se redibuja sin secuencias de\n"
        "  control.\n");
    // Carries its own exit codes, where 1 means that the session has errors to list, so the
    // general table is not added when this topic is asked for.
    const QString reportHelp = QStringLiteral(
        "znmincos report --session N --pdf ARCHIVO [--company N] [--alias NOMBRE | --db URL]\n"
        "                [--user USUARIO]\n"
        "\n"
        "  Escribe en PDF el reporte de errores de una sesión del log (GN_DLOGE) de la\n"
        "  empresa: el encabezado con el logo de la empresa y una fila por entrada. Un\n"
        "  archivo anterior con ese nombre se reemplaza.\n"
        "\n"
        "  --session N         número de la sesión del log (RMT_LOGP; obligatorio)\n"
        "  --pdf ARCHIVO       archivo PDF a escribir (obligatorio)\n"
        "  --company N         empresa (por omisión 1)\n"
        "  --alias, --db, --user  como en export\n"
        "\n"
        "  Códigos de salida: 0 la sesión no tiene errores; 1 el reporte lista errores;\n"
        "  2 falla.\n");
    // Topics are compared exactly with the command names. export gets all three parts, as its exit
    // codes use the whole table.
    if (topic == QStringLiteral("export")) return exportHelp + commonHelp + exitCodes;
    if (topic == QStringLiteral("report")) return reportHelp + commonHelp;
    if (topic == QStringLiteral("demo-db")) return demoHelp + commonHelp + exitCodes;
    // The form is worked by hand, and its help goes without the table of exit codes.
    if (topic == QStringLiteral("form")) return formHelp + commonHelp;
    if (topic == QStringLiteral("admin")) return adminHelp + commonHelp + exitCodes;
    if (topic == QStringLiteral("history") || topic == QStringLiteral("verify") || topic == QStringLiteral("explain") ||
        topic == QStringLiteral("reverse"))
        return registerHelp + commonHelp + exitCodes;
    // Reached with an empty topic or an unknown one, so "help create-tables" also ends here. Each
    // command's block appears once, separated by an empty line, and the common options and exit
    // codes close the text instead of being repeated after each block.
    return QStringLiteral(
               "znmincos: interfaz contable de la nómina.\n\n"
               "znmincos --help [ORDEN] | --version\n\n"
               "  --help, -h          muestra esta ayuda, o la de una orden\n"
               "  --version, -V       muestra la versión del programa\n\n") +
           exportHelp + QStringLiteral("\n") + demoHelp + QStringLiteral("\n") + reportHelp + QStringLiteral("\n") +
           formHelp + QStringLiteral("\n") + registerHelp + QStringLiteral("\n") + adminHelp + commonHelp + exitCodes;
}

}  // namespace zelvar::apps

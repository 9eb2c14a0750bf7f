/*
 * Builds the error report from two datasets and sends it to a preview or a PDF. Definition copies
 * the rows, variables and company fields into a ReportDefinition whose callbacks own those copies,
 * so later changes to the datasets do not reach a report already built. Prepare, ShowReport and
 * ExportPdf each start from a new Definition. WritePdf draws into memory first and touches the
 * output through util::OutputFile, committing only after the whole document has been written.
 */
#include "library/report/ErrorReport.h"

#include "data/TDataSet.h"
#include "library/report/EntryText.h"
#include "library/report/ReportPreview.h"
#include "library/report/ReportRenderer.h"
#include "util/Exceptions.h"
#include "util/OutputTarget.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>

namespace zelvar::report {

namespace {

const QString kTxtErro = QStringLiteral("TXT_ERRO");

// The TXT_ERRO of every record, in order, as they are now.
std::shared_ptr<std::vector<QString>> Texts(const data::TDataSet& dataset) {
    // A closed dataset or one without the TXT_ERRO field gives an empty list, so its band simply
    // has no rows and the report still builds.
    auto texts = std::make_shared<std::vector<QString>>();
    if (!dataset.Active()) return texts;
    const data::TField* field = dataset.FindField(kTxtErro);
    if (!field) return texts;
    const int column = field->Index();
    const int rows = dataset.RecordCount();
    texts->reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) texts->push_back(dataset.CellText(i, column));
    return texts;
}

// Both callbacks hold the shared pointer, so the texts live as long as any copy of the band and
// the row count always agrees with the rows served.
DataBand EntryBand(QString name, std::shared_ptr<std::vector<QString>> texts) {
    DataBand band;
    band.name = std::move(name);
    band.rowCount = [texts] { return int(texts->size()); };
    band.row = [texts](int row) { return EntryText((*texts)[size_t(row)]); };
    band.font = FontStyle{8, false, false};
    band.highlight = [](int line) { return line % 2 != 0; };  // (<LINE> MOD 2)<>0
    // The same grey as one number: 233 + 233 * 256 + 233 * 65536 = 15329769.
    band.highlightColour = QColor(233, 233, 233);             // 15329769
    return band;
}

}  // namespace

ErrorReport::ErrorReport(data::TDataSet& cdsRptErrores, data::TDataSet& qryGnDloge)
    : m_errores(cdsRptErrores), m_dloge(qryGnDloge) {}

const std::vector<ErrorReport::Variable>& ErrorReport::Variables() {
    static const std::vector<Variable> variables{
        {QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"), QString()},
        {QStringLiteral(" Globales"), QStringLiteral("gStDateFormat"), QString()},
        {QStringLiteral(" Globales"), QStringLiteral("gStNomProg"), QString()},
        {QStringLiteral(" Globales"), QStringLiteral("gStRptDefinicion"), QString()},
        {QStringLiteral(" Globales"), QStringLiteral("gStTituloReporte"), QString()},
        {QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), QString()},
    };
    return variables;
}

// The handler is asked anew on each call. An unset handler, or a value left empty or null, falls
// back to the variable's initial text; a name outside Variables(), compared with case, gives an
// empty string without asking.
QString ErrorReport::VariableValue(const QString& name) const {
    for (const Variable& variable : Variables()) {
        if (variable.name != name) continue;
        util::Variant value;
        if (OnGetValue) OnGetValue(name, value);
        return value.IsEmptyOrNull() ? variable.initial : value.ToString();
    }
    return QString();
}

// No dataset bound, a closed or empty one, a missing field and a null value all give an empty
// string, so the header can be built without company data.
QString ErrorReport::CompanyText(const QString& field) const {
    if (!m_empre || !m_empre->Active() || m_empre->IsEmpty()) return QString();
    const data::TField* f = m_empre->FindField(field);
    return f && !f->IsNull() ? f->AsString() : QString();
}

ReportDefinition ErrorReport::Definition() const {
    ReportDefinition def;
    def.title = QStringLiteral("Reporte de Errores");
    // 215.9 mm of page width less two 10 mm margins; right-hand boxes and rules below end at this
    // same 195.9.
    def.designWidthMm = 195.9;  // Letter less its margins; other paper moves the right column

    // Page header, 25 mm: logo | company, NIT, title, description | page, date, time.
    Band& header = def.pageHeader;
    header.heightMm = 25;
    header.pictures.push_back({QRectF(0, 0, 40, 23.5), QStringLiteral("QryGnEmpre.\"BMP_REPO\"")});
    // The number before the anchor is an index into header.texts, so the order of these calls
    // matters. The NIT and the title follow text 0, the company name; the description follows text
    // 2, the title. Inserting a text earlier means renumbering them.
    header.texts.push_back({QRectF(43, 0.5, 117, 4.8), QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"),
                            FontStyle{10, true, false}, HAlign::Left, true, -1, Anchor::Stretch});
    header.texts.push_back({QRectF(43, 6, 117, 3.8), QStringLiteral("NIT: [QryGnEmpre.\"NIT_EMPR\"]"),
                            FontStyle{8, true, false}, HAlign::Right, false, 0, Anchor::Stretch});
    header.texts.push_back({QRectF(43, 10.5, 117, 3.8), QStringLiteral("[gStTituloReporte]"), FontStyle{8, true, false},
                            HAlign::Left, true, 0, Anchor::Stretch});
    header.texts.push_back({QRectF(43, 14.8, 117, 3.8), QStringLiteral("[gStRptDefinicion]"),
                            FontStyle{8, false, false}, HAlign::Left, false, 2, Anchor::Stretch});
    // The boxes start at 0.5, 3.7 and 6.9 mm, and each ends at 162 + 33.9 = 195.9. The literals go
    // through fromUtf8 because "Página" is not plain ASCII.
    for (int i = 0; i < 3; ++i) {
        static const char* const kLines[] = {"Página: [PAGE#]", "Fecha: [DATE]", "Hora: [TIME]"};
        header.texts.push_back({QRectF(162, 0.5 + 3.2 * i, 33.9, 3.2), QString::fromUtf8(kLines[i]),
                                FontStyle{6, true, false}, HAlign::Right, false, -1, Anchor::Right});
    }
    header.rules.push_back({QLineF(0, 24.4, 195.9, 24.4)});

    // Page footer, 12 mm: program and user, then the product line and its maker.
    Band& footer = def.pageFooter;
    footer.heightMm = 12;
    footer.rules.push_back({QLineF(0, 0.8, 195.9, 0.8)});
    footer.texts.push_back({QRectF(0, 1.6, 97, 3.8), QStringLiteral("Usuario: [gStCodUsua]"),
                            FontStyle{8, false, false}, HAlign::Left, false, -1});
    footer.texts.push_back({QRectF(98.9, 1.6, 97, 3.8), QStringLiteral("Zelvar: [gStNomProg]"),
                            FontStyle{8, false, false}, HAlign::Right, false, -1, Anchor::Right});
    footer.texts.push_back({QRectF(0, 6.4, 120, 3.4), QStringLiteral("Zelvar Nómina y Gestión Humana"),
                            FontStyle{7, false, false}, HAlign::Left, false, -1});
    footer.texts.push_back({QRectF(120, 6.4, 75.9, 3.4), QStringLiteral("Hecho por el equipo Zelvar"),
                            FontStyle{7, false, true}, HAlign::Right, false, -1, Anchor::Right});

    // The order here is the printing order: the in-memory list first, then the database log.
    def.dataBands.push_back(EntryBand(QStringLiteral("CdsRptErrores"), Texts(m_errores)));
    def.dataBands.push_back(EntryBand(QStringLiteral("QryGnDloge"), Texts(m_dloge)));

    // Names read once, now: the report does not change while it is shown.
    auto values = std::make_shared<std::map<QString, QString>>();
    for (const Variable& variable : Variables()) (*values)[variable.name] = VariableValue(variable.name);
    // The keys carry the dataset prefix and the quotes because a lookup must match the bracketed
    // text exactly, as in QryGnEmpre."NOM_EMPR".
    for (const char* field : {"NOM_EMPR", "NIT_EMPR", "PAI_EMPR"})
        (*values)[QStringLiteral("QryGnEmpre.\"%1\"").arg(QLatin1String(field))] =
            CompanyText(QString::fromLatin1(field));
    // Captures the map rather than the ErrorReport, so the definition can outlive this object. An
    // unknown name prints as nothing.
    def.value = [values](const QString& name) {
        const auto it = values->find(name);
        return it == values->end() ? QString() : it->second;
    };
    // Latin-1 turns each character up to 255 back into the one byte it stands for; UTF-8 would
    // write two bytes for those above 127 and corrupt the picture.
    const QByteArray logo = CompanyText(QStringLiteral("BMP_REPO")).toLatin1();  // blobs arrive one byte a character
    def.picture = [logo](const QString& name) {
        return name == QLatin1String("QryGnEmpre.\"BMP_REPO\"") ? logo : QByteArray();
    };
    return def;
}

std::unique_ptr<ReportRenderer> ErrorReport::Prepare() const {
    auto renderer = std::make_unique<ReportRenderer>(Definition());
    renderer->Prepare();
    return renderer;
}

// A non-empty ExportFile replaces the preview altogether, and the page count from ExportPdf is
// dropped.
void ErrorReport::ShowReport() {
    if (!ExportFile.isEmpty()) {
        ExportPdf(ExportFile);
        return;
    }
    ShowPreview(Prepare());
}

int ErrorReport::ExportPdf(const QString& path) const {
    ReportRenderer renderer(Definition());
    return WritePdf(renderer, path);
}

int WritePdf(ReportRenderer& renderer, const QString& path) {
    const auto failed = [](const util::EInOutError& e) {
        return util::EInOutError(QStringLiteral("No se pudo escribir el reporte. %1").arg(e.Message()));
    };
    // Refused before the pages are drawn, as any output of the run.
    std::unique_ptr<util::OutputFile> file;
    // Opening the target first means that a refused path raises before any drawing work is done.
    try {
        file = std::make_unique<util::OutputFile>(path);
    } catch (const util::EInOutError& e) {
        throw failed(e);
    }
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    int pages = 0;
    {
        // The block destroys the writer before pdf.data() is read below, so the buffer holds the
        // finished document by then.
        QPdfWriter writer(&pdf);
        writer.setResolution(int(kDotsPerInch));
        writer.setTitle(renderer.Definition().title);
        writer.setCreator(QStringLiteral("Zelvar"));
        pages = renderer.Print(writer);
    }
    try {
        // Write reports failure as a text, empty on success. Throwing it inside the try lets the
        // same handler add the Spanish prefix, and skips Commit after a failed write.
        const QString failure = file->Write(pdf.data().constData(), pdf.data().size(), true);
        if (!failure.isEmpty()) throw util::EInOutError(failure);
        file->Commit();
    } catch (const util::EInOutError& e) {
        throw failed(e);
    }
    return pages;
}

}  // namespace zelvar::report

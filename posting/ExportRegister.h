#pragma once
// The export register NM_RGINC: one row per interface file written, so that a date is not
// posted twice by mistake, a file can be told apart from a changed copy, and a wrong
// import can be reversed. A row is inserted as incomplete before its file is put in place
// and completed with the file's hash after, so that a crash between the two leaves an
// incomplete row and never a row that vouches for bytes that are not there.
#include "interface/InterfaceFileWriter.h"
#include "util/Exceptions.h"
#include "util/TDateTime.h"

#include <QString>
#include <optional>
#include <vector>

namespace zelvar::data {
class SDatabase;
}

namespace zelvar::interface {

enum class ExportState : char {
    Incomplete = 'I',  // started; the run ended before the file was confirmed
    Written = 'E',     // the file is in place and holds the hashed bytes
    Stopped = 'D',     // stopped by the user: the file holds the lines written so far
    Failed = 'F',      // the run failed: no file of this row was put in place
};
QString ExportStateText(ExportState state);  // "escrito", "detenido", ...

struct ExportRecord {
    int company = 0;
    int number = 0;  // NRO_EXPO, per company
    util::TDateTime processDate;
    QString file;    // absolute path
    QString sha256;  // lower-case hex; empty until written
    qint64 lines = 0;
    QString debits;  // decimal texts
    QString credits;
    QString codePage;
    QString user;
    QString machine;
    util::TDateTime started;
    std::optional<util::TDateTime> ended;
    ExportState state = ExportState::Incomplete;
    std::optional<int> reverses;  // NRO_ORIG: the run this file reverses
};

// The register's table is not in the database, and was not to be created or the account
// may not create it; the message says so in full and what an administrator runs.
class ERegisterMissing : public util::EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

class ExportRegister {
public:
    // With `create`, makes the table when the database does not have it yet (the register
    // is the product's own, not the suite's). Raises ERegisterMissing when the table is not
    // there afterwards, EDatabaseError when it cannot be read.
    explicit ExportRegister(data::SDatabase& db, bool create = true);

    // The written export of the company and date that a new one would repeat: the last
    // one that is neither a reversal nor reversed since.
    std::optional<ExportRecord> Blocking(int company, util::TDateTime processDate);

    // Inserts the row as incomplete and returns its number.
    int Begin(ExportRecord record);
    // Completes the row from the file now in place: its SHA-256 and line count, those of
    // the bytes its writer put there when given, else read back from the file.
    void Complete(int company, int number, ExportState state, const QString& path, const QString& debits,
                  const QString& credits, const FileDigest* written = nullptr);
    // Marks a row whose file was not put in place.
    void Fail(int company, int number);

    // Oldest first; a company of 0 or no date selects all.
    std::vector<ExportRecord> History(int company = 0, std::optional<util::TDateTime> processDate = {});
    std::vector<ExportRecord> WithHash(const QString& sha256);
    std::vector<ExportRecord> WithFile(const QString& absolutePath);
    // Written reversals of a run.
    std::vector<ExportRecord> ReversalsOf(int company, int number);

    // The database user of the register's connection, for the rows it records.
    QString ConnectionUser();

private:
    std::vector<ExportRecord> Select(const QString& where, const std::vector<std::pair<QString, QString>>& texts,
                                     int company, std::optional<util::TDateTime> processDate);

    data::SDatabase& m_db;
};

// The digest of a file read back. Raises EInOutError when it cannot be read.
FileDigest DigestOfFile(const QString& path);

// "exportación 3 del 30/04/2024 08:15:02 por ana en pc-nomina, archivo /ruta/archivo.txt"
QString DescribeExport(const ExportRecord& record);

// Who and where, for the register.
QString CurrentUserName();
QString MachineName();

}  // namespace zelvar::interface

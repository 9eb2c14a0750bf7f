#pragma once
// What the interface process reads from and tells its form: the form's own window, or the
// command line standing in for it.
#include "progress/ProgressSink.h"
#include "util/FormatSettings.h"
#include "util/TDateTime.h"

#include <QString>
#include <optional>

namespace zelvar::interface {

struct RunSummary;

class InterfaceFormView {
public:
    virtual ~InterfaceFormView() = default;

    // gDtFecProc: the process date last accepted.
    virtual util::TDateTime ProcessDate() const = 0;
    // EdtFecProc: the process date as the user typed it.
    virtual QString ProcessDateText() const = 0;
    // The format ProcessDateText is read in.
    virtual const util::TFormatSettings& DateFormat() const { return util::FormatSettings(); }
    // The save dialog, proposing a full path; no value when the user cancelled.
    virtual std::optional<QString> ChooseOutputFile(const QString& proposedPath) = 0;
    // LblNumRegi.
    virtual void SetRecordCountText(const QString& text) = 0;
    // The progress window of the run.
    virtual progress::ProgressSink& Progress() = 0;
    // Asked when every line is written and before the file replaces the chosen one, with
    // the totals of the run; false drops the file.
    virtual bool ConfirmWrite(const RunSummary& run) {
        (void)run;
        return true;
    }
};

}  // namespace zelvar::interface

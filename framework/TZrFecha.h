#pragma once
// The date button: a flat button with a calendar popup. Its text is the picked date as
// dd/mm/yyyy, or "UNKNOWN" while no valid date is set. Clicked is emitted after the user
// picked a date in the popup.
#include "framework/FrameworkExport.h"
#include "util/TDateTime.h"

#include <QPushButton>
#include <QString>
#include <optional>

class QCalendarWidget;
class QMenu;

namespace zelvar::framework {

class ZELVAR_FRAMEWORK_EXPORT TZrFecha : public QPushButton {
    Q_OBJECT
public:
    explicit TZrFecha(QWidget* parent = nullptr);

    // "dd/mm/yyyy" of the date, "UNKNOWN" without one.
    QString Text() const;
    // Text that does not read as a date leaves the button without one.
    void SetText(const QString& text);
    std::optional<util::TDateTime> Date() const { return m_date; }
    void SetDate(std::optional<util::TDateTime> date);

    // Opens the calendar on the current date (today without one).
    void ShowCalendar();
    QCalendarWidget* Calendar() const { return m_calendar; }

signals:
    // After a pick in the calendar.
    void DatePicked();

private:
    void Pick();

    std::optional<util::TDateTime> m_date;
    QMenu* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
};

}  // namespace zelvar::framework

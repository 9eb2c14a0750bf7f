/*
 * Keeps an optional date and shows it as the caption of a button whose popup holds a calendar.
 * Pressing the button opens the calendar on the stored date, and a pick there stores the new date,
 * closes the popup and emits DatePicked. Every change of the date goes through SetDate, which
 * keeps caption and date in step.
 */
#include "framework/TZrFecha.h"

#include "framework/FormDate.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QWidgetAction>

namespace zelvar::framework {

TZrFecha::TZrFecha(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    setLayoutDirection(Qt::RightToLeft);  // the arrow after the date
    setText(QStringLiteral("UNKNOWN"));
    m_popup = new QMenu(this);
    // The button runs right to left only to put its arrow after the date; the calendar
    // reads left to right, in Spanish, from Monday.
    m_popup->setLayoutDirection(Qt::LeftToRight);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("CalZrFecha"));
    m_calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setGridVisible(true);
    auto* action = new QWidgetAction(m_popup);
    action->setDefaultWidget(m_calendar);
    m_popup->addAction(action);
    // Enter on the keyboard arrives as activated, a mouse click as clicked.
    connect(m_calendar, &QCalendarWidget::activated, this, [this] { Pick(); });
    connect(m_calendar, &QCalendarWidget::clicked, this, [this] { Pick(); });
    connect(this, &QPushButton::pressed, this, [this] { ShowCalendar(); });
}

QString TZrFecha::Text() const {
    return m_date ? FormDateText(*m_date) : QStringLiteral("UNKNOWN");
}

void TZrFecha::SetText(const QString& text) {
    util::TDateTime date;
    // Unreadable text clears an earlier date rather than keeping it.
    SetDate(TryFormDateValue(text, date) ? std::optional(date) : std::nullopt);
}

void TZrFecha::SetDate(std::optional<util::TDateTime> date) {
    m_date = date;
    QPushButton::setText(Text());
}

void TZrFecha::ShowCalendar() {
    // Selecting from code emits neither clicked nor activated, so opening the popup does not count
    // as a pick.
    m_calendar->setSelectedDate(util::ToQDate(m_date.value_or(util::Today())));
    m_popup->popup(mapToGlobal(rect().bottomLeft()));
}

void TZrFecha::Pick() {
    const QDate picked = m_calendar->selectedDate();
    util::TDateTime date;
    SetDate(picked.isValid() && util::TryEncodeDate(picked.year(), picked.month(), picked.day(), date)
                ? std::optional(date)
                : std::nullopt);
    m_popup->hide();
    // Emitted last, so a receiver already reads the new date; SetDate and SetText alone do not
    // emit it.
    emit DatePicked();
}

}  // namespace zelvar::framework

/*
 * Paints a plain backdrop with a hint to the menu entry, and reports each resize through a
 * callback, by which the main window passes the new size on to the module.
 */
#include "apps/zelvar-host/Workspace.h"

#include <QPainter>
#include <QResizeEvent>

namespace zelvar::apps {

const QColor Workspace::kBackground(0x5a, 0x6e, 0x82);

Workspace::Workspace(QWidget* parent) : QWidget(parent) {
    // Painted rather than set in the palette, which the embedded form would inherit.
    setObjectName(QStringLiteral("Workspace"));
}

void Workspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The callback may be unset; width() and height() already give the new size here.
    if (Resized) Resized();
}

void Workspace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setPen(QColor(0xdd, 0xe4, 0xeb));
    QFont font = painter.font();
    font.setPointSize(font.pointSize() + 6);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter,
                     QStringLiteral("GESTION ADMON. DE REC. HUMANOS\nNómina → Interfaz Contable Quadrel"));
}

}  // namespace zelvar::apps

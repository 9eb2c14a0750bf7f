#include "apps/zelvar-host/Workspace.h"

#include <QPainter>
#include <QResizeEvent>

namespace zelvar::apps {

Workspace::Workspace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Workspace"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x5a, 0x6e, 0x82));
    setPalette(p);
}

void Workspace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (Resized) Resized();
}

void Workspace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QColor(0xdd, 0xe4, 0xeb));
    QFont font = painter.font();
    font.setPointSize(font.pointSize() + 6);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter,
                     QStringLiteral("GESTION ADMON. DE REC. HUMANOS\nNómina → Interfaz Contable Quadrel"));
}

}  // namespace zelvar::apps

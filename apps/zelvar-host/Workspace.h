#pragma once
// The area of the main window that holds a module's form.
#include <QColor>
#include <QWidget>
#include <functional>

namespace zelvar::apps {

class Workspace : public QWidget {
    Q_OBJECT
public:
    explicit Workspace(QWidget* parent = nullptr);
    static const QColor kBackground;
    std::function<void()> Resized;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelvar::apps

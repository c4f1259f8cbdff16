#pragma once

#include <QColor>
#include <QLabel>

// A colour swatch for forms where one colour is chosen: the whole label is painted in
// its colour (text or pixmap on top); the release of any mouse button opens the colour
// dialog, and a colour chosen there becomes the label's and is announced.
class MvColorLabel : public QLabel {
    Q_OBJECT
public:
    explicit MvColorLabel(QWidget* parent = nullptr);
    ~MvColorLabel() override;

    QColor color() const { return m_color; }
    // Stores the colour and repaints; does not announce it.
    void setColor(const QColor& color);

signals:
    // Only after the user has chosen a colour in the dialog, even the same one.
    void bkColorChanged(QColor color);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color{QStringLiteral("white")};
};

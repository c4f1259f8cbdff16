#include "widgets/MvColorLabel.h"

#include <QColorDialog>
#include <QPainter>

MvColorLabel::MvColorLabel(QWidget* parent) : QLabel(parent) {}

MvColorLabel::~MvColorLabel() = default;

void MvColorLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void MvColorLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    QColorDialog dialog(m_color);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_color = dialog.selectedColor();
    emit bkColorChanged(m_color);
    update();
}

void MvColorLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), height()), m_color);
    }
    QLabel::paintEvent(event);
}

#include "moc_MvColorLabel.cpp"

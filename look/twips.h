#pragma once

#include <QRect>
#include <QtMath>

// Layout figures are kept in twips; 15 twips make one pixel at 96 dpi.
constexpr int twipsPerPixel = 15;

inline int twips(int value)
{
    return qRound(double(value) / twipsPerPixel);
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

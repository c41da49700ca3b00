#pragma once

#include "charmetrics.h"

#include <QAbstractScrollArea>
#include <QColor>

class DayFileReader;

// Shows a day file read-only as channel 1's box shows what arrives: its face, its
// colours and the Thai code page, a row per line. Only the rows in view are read
// from the file and decoded, so a large file opens at once. Whole lines are
// selected (click, Shift+click, drag, the arrow keys, Ctrl+A) and copied (Ctrl+C,
// the context menu). While the view is at the bottom it follows the file's growth.
class DayFileView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit DayFileView(QWidget *parent = nullptr);

    // The reader stays the caller's; nullptr shows nothing.
    void setReader(DayFileReader *reader);
    DayFileReader *reader() const { return m_reader; }

    void setColors(const QColor &text, const QColor &base);
    QColor textColor() const { return m_text; }
    QColor baseColor() const { return m_base; }

    // Selects that line and scrolls it into the middle of the view.
    void showLine(qsizetype line);
    // Scrolls to the end, so that the view follows the file, and selects the last record.
    void showEnd();
    // The first line in view, and how many fit.
    qsizetype firstVisibleLine() const;
    int visibleLines() const;
    // Selected lines [first, last], the current one being `current`.
    qsizetype currentLine() const { return m_active; }
    qsizetype selectionFirst() const { return std::min(m_anchor, m_active); }
    qsizetype selectionLast() const { return std::max(m_anchor, m_active); }
    // The selected lines decoded, each ending in a line break.
    QString selectedText() const;
    // A line decoded from the code page, without its line break.
    QString lineText(qsizetype line) const;
    void copy() const;
    void selectAll();
    bool followsEnd() const;

Q_SIGNALS:
    void currentLineChanged(qsizetype line);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateRanges();
    void select(qsizetype anchor, qsizetype active);
    void ensureVisible(qsizetype line);
    qsizetype lineAtY(int y) const;
    qreal lineHeight() const;
    qsizetype lineCount() const;
    void fileGrew();

    DayFileReader *m_reader = nullptr;
    CharMetrics m_cells; // the cell a control character's mark fills
    QColor m_text;
    QColor m_base;
    qsizetype m_anchor = 0;
    qsizetype m_active = 0;
};

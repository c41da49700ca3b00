/*
 * Paints the rows of a day file that are in view and lets whole lines be selected and copied. The
 * vertical scroll bar's value is the number of the first line shown, so scrolling, hit testing and
 * painting all start from it. The reader's line index gives the byte range of a line, and
 * decodedLines() turns those bytes into text when they are painted or copied. Keys and mouse go
 * through select(), which keeps anchor and active line within the file. Whatever changes the line
 * count, the font or the size must call updateRanges().
 */
#include "dayfileview.h"

#include "codepage.h"
#include "controlglyph.h"
#include "dayfilereader.h"
#include "terminalfont.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace {
constexpr int kMargin = 3; // pixels, as channel 1's box

// The bytes of lines [first, last] read in one go, decoded line by line.
QStringList decodedLines(DayFileReader &reader, qsizetype first, qsizetype last)
{
    const LineIndex &lines = reader.lines();
    const qint64 from = lines.lineStart(first);
    const QByteArray bytes = reader.bytes(from, lines.lineEnd(last));
    QStringList text;
    for (qsizetype line = first; line <= last; ++line) {
        const qint64 start = lines.lineStart(line) - from;
        // Should fewer bytes come back than asked for, the line is cut to what is there. With from
        // 100, a line at 120 to 150 and 30 bytes read, start is 20 and end is 30, so ten bytes are
        // decoded. A line wholly beyond them still adds an empty text, which keeps one entry per
        // line for paintEvent() to index.
        const qint64 end = std::min<qint64>(lines.lineEnd(line) - from, bytes.size());
        text.append(start < end ? CodePage::toUnicode(QByteArrayView(bytes).sliced(start, end - start)) : QString());
    }
    return text;
}
}

DayFileView::DayFileView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFont(TerminalFont::face());
    m_cells.setFont(font());
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the viewport before painting, so paintEvent() has to fill all of it
    // first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void DayFileView::setReader(DayFileReader *reader)
{
    // Without this the former reader's signals would go on moving this view. The null arguments
    // cut each connection from that reader to this object, the lambda included.
    if (m_reader)
        disconnect(m_reader, nullptr, this, nullptr);
    m_reader = reader;
    m_anchor = m_active = 0;
    if (m_reader) {
        connect(m_reader, &DayFileReader::grew, this, &DayFileView::fileGrew);
        connect(m_reader, &DayFileReader::reloaded, this, [this] {
            // A reloaded file may be shorter, so the selection is pulled back inside it. For an
            // empty file both values are -1 here, which select() turns into 0.
            select(std::min(m_anchor, lineCount() - 1), std::min(m_active, lineCount() - 1));
            updateRanges();
            viewport()->update();
        });
    }
    updateRanges();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

void DayFileView::setColors(const QColor &text, const QColor &base)
{
    m_text = text;
    m_base = base;
    viewport()->update();
}

qreal DayFileView::lineHeight() const
{
    // Whole pixels keep the rows from drifting apart, and the minimum of 1 keeps the divisions by
    // this height valid.
    return std::max<qreal>(1, std::ceil(QFontMetricsF(font()).height()));
}

qsizetype DayFileView::lineCount() const
{
    return m_reader && m_reader->isOpen() ? m_reader->lines().lineCount() : 0;
}

int DayFileView::visibleLines() const
{
    // Counts the rows that fit completely: a viewport 303 pixels high with rows of 20 gives (303 -
    // 3) / 20 = 15. At least 1 is returned, so that paging still moves in a tiny view.
    return std::max(1, int((viewport()->height() - kMargin) / lineHeight()));
}

qsizetype DayFileView::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

bool DayFileView::followsEnd() const
{
    // Also true when the whole file fits, as value and maximum are then both 0.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void DayFileView::updateRanges()
{
    const qsizetype lines = lineCount();
    // A scroll bar counts in int: a file has far fewer lines than that.
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lines - visibleLines())));
    verticalScrollBar()->setPageStep(visibleLines());
    const qsizetype longest = m_reader && m_reader->isOpen() ? m_reader->lines().longestLine() : 0;
    const int width = int(longest * m_cells.cellWidth()) + 2 * kMargin;
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void DayFileView::fileGrew()
{
    // Has to be asked before updateRanges(): once the maximum has risen, a view that was at the
    // bottom no longer looks so.
    const bool follow = followsEnd();
    updateRanges();
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

QString DayFileView::lineText(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    return decodedLines(*m_reader, line, line).value(0);
}

QString DayFileView::selectedText() const
{
    // An empty file still has the selection 0 to 0, which would name a line that is not there.
    if (lineCount() == 0)
        return {};
    QString text;
    for (const QString &line : decodedLines(*m_reader, selectionFirst(), selectionLast()))
        text += line + QLatin1Char('\n');
    return text;
}

void DayFileView::copy() const
{
    if (const QString text = selectedText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void DayFileView::selectAll()
{
    if (lineCount() > 0)
        select(0, lineCount() - 1);
}

// Takes line numbers from outside the file and clamps them, so callers can pass the result of
// plain arithmetic. The signal goes out after both members are set and only when the active line
// moved; a change of the anchor alone is repainted without it.
void DayFileView::select(qsizetype anchor, qsizetype active)
{
    const qsizetype last = std::max<qsizetype>(0, lineCount() - 1);
    anchor = std::clamp<qsizetype>(anchor, 0, last);
    active = std::clamp<qsizetype>(active, 0, last);
    const bool moved = active != m_active;
    m_anchor = anchor;
    m_active = active;
    viewport()->update();
    if (moved)
        Q_EMIT currentLineChanged(active);
}

void DayFileView::ensureVisible(qsizetype line)
{
    QScrollBar *bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(int(line));
    else if (line >= bar->value() + visibleLines())
        bar->setValue(int(line - visibleLines() + 1));
}

void DayFileView::showLine(qsizetype line)
{
    select(line, line);
    verticalScrollBar()->setValue(int(std::max<qsizetype>(0, m_active - visibleLines() / 2)));
    horizontalScrollBar()->setValue(0);
}

void DayFileView::showEnd()
{
    qsizetype last = lineCount() - 1;
    // The open line after the last line break is empty until the next record.
    if (last > 0 && m_reader->lines().lineStart(last) == m_reader->lines().lineEnd(last))
        --last;
    select(last, last);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    horizontalScrollBar()->setValue(0);
}

qsizetype DayFileView::lineAtY(int y) const
{
    // May lie outside the file, which select() corrects. floor() matters above the top edge: at y
    // = -10 with rows of 20 it gives -1, the line before the first one in view, so dragging
    // upwards scrolls.
    return firstVisibleLine() + qsizetype(std::floor((y - kMargin) / lineHeight()));
}

void DayFileView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), m_base);
    const qsizetype count = lineCount();
    if (count == 0)
        return;
    const qreal height = lineHeight();
    const qsizetype first = firstVisibleLine();
    // One row more than fits completely, so that the partly visible row at the bottom is drawn
    // too.
    const qsizetype last = std::min(count - 1, first + visibleLines());
    const QStringList lines = decodedLines(*m_reader, first, last);
    const QFontMetricsF metrics(font());
    const QPalette pal = palette();
    const qreal left = kMargin - horizontalScrollBar()->value();
    painter.setFont(font());
    for (qsizetype line = first; line <= last; ++line) {
        const qreal top = kMargin + (line - first) * height;
        const bool selected = line >= selectionFirst() && line <= selectionLast();
        const QColor ink = selected ? pal.color(QPalette::HighlightedText) : m_text;
        if (selected)
            painter.fillRect(QRectF(0, top, viewport()->width(), height), pal.color(QPalette::Highlight));
        painter.setPen(ink);
        const QString &text = lines.at(line - first);
        qreal x = left;
        qsizetype runStart = 0;
        // Draws the plain characters gathered since runStart and moves x past them. For "AB", a
        // control character and "C", flush(2) draws "AB", the mark takes one cell, runStart
        // becomes 3 and the last flush draws "C".
        const auto flush = [&](qsizetype end) {
            if (end > runStart) {
                const QString run = text.sliced(runStart, end - runStart);
                painter.drawText(QPointF(x, top + metrics.ascent()), run);
                x += metrics.horizontalAdvance(run);
            }
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (!CharMetrics::isControl(text.at(i)))
                continue;
            flush(i);
            const QRectF cell(x, top, m_cells.cellWidth(), height);
            ControlGlyph::draw(painter, cell, text.at(i), ink);
            x += m_cells.cellWidth();
            runStart = i + 1;
        }
        flush(text.size());
    }
}

void DayFileView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool follow = followsEnd();
    updateRanges();
    if (follow)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void DayFileView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Cell width and row height both come from the font, so the cells are measured anew before
        // the ranges are worked out from them.
        m_cells.setFont(font());
        updateRanges();
    }
}

void DayFileView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    qsizetype to = m_active;
    switch (event->key()) {
    case Qt::Key_Up:
        --to;
        break;
    case Qt::Key_Down:
        ++to;
        break;
    case Qt::Key_PageUp:
        to -= visibleLines();
        break;
    case Qt::Key_PageDown:
        to += visibleLines();
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = lineCount() - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    select(extend ? m_anchor : to, to);
    ensureVisible(m_active);
}

void DayFileView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || lineCount() == 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const qsizetype line = lineAtY(event->position().toPoint().y());
    select(event->modifiers() & Qt::ShiftModifier ? m_anchor : line, line);
}

void DayFileView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || lineCount() == 0)
        return;
    const qsizetype line = lineAtY(event->position().toPoint().y());
    // The anchor set by the press stays put while the drag moves the other end, scrolling when it
    // leaves the view.
    select(m_anchor, line);
    ensureVisible(m_active);
}

void DayFileView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("&Copy"), this, &DayFileView::copy);
    // Shows the key beside the entry; the key itself is handled in keyPressEvent().
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(lineCount() > 0);
    QAction *all = menu.addAction(QStringLiteral("Select &All"), this, &DayFileView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

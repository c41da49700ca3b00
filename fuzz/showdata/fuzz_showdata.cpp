// Feeds the append filter boxes and chunks built from the input and stops at the
// first call whose result differs from the literal reference model.
//
// Input: byte 0 holds flags (bit 0: start from a box just under the size cap, bit 1:
// leave a selection given by bytes 1 and 2); the rest, split at 0xFF, is the box's
// text followed by one chunk per ShowData call, one character per byte.

#include "appendfilter.h"
#include "referencemodel.h"
#include "terminalbox.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
QApplication *application = nullptr;
TerminalBox *box = nullptr;

QString fromBytes(const uint8_t *data, size_t size)
{
    QString s(qsizetype(size), Qt::Uninitialized);
    for (size_t i = 0; i < size; ++i)
        s[qsizetype(i)] = QChar(char16_t(data[i]));
    return s;
}

[[noreturn]] void diverged(const QString &before, const QString &chunk, const char *what)
{
    std::fprintf(stderr, "ShowData differs from the model (%s)\nbox:   \"%s\"\nchunk: \"%s\"\n", what,
                 qPrintable(ReferenceModel::escaped(before.size() > 300 ? before.right(300) : before)),
                 qPrintable(ReferenceModel::escaped(chunk)));
    std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    box = new TerminalBox;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t flags = data[0];
    const uint8_t selStart = data[1];
    const uint8_t selLength = data[2];
    data += 3;
    size -= 3;

    size_t cut = 0;
    while (cut < size && data[cut] != 0xFF)
        ++cut;
    QString start = fromBytes(data, cut);
    if (flags & 1)
        start = QString(15990 + selStart % 20, QLatin1Char('w')) + start;

    ReferenceModel::Box model;
    model.setText(start);
    box->setText(start);
    if (flags & 2) {
        box->setCursorPosition(selStart);
        box->setSelectionLength(selLength);
        model.setCursorPosition(selStart);
        model.setSelectionLength(selLength);
    }

    AppendFilter filter;
    ReferenceModel::Filter modelFilter;
    size_t at = cut;
    while (at < size) {
        const size_t from = at + 1;
        size_t end = from;
        while (end < size && data[end] != 0xFF)
            ++end;
        const QString chunk = fromBytes(data + from, end - from);
        const QString before = model.text;
        QString mine = chunk;
        QString theirs = chunk;
        filter.ShowData(*box, mine);
        modelFilter.ShowData(model, theirs);
        if (box->text() != model.text)
            diverged(before, chunk, "box text");
        if (box->cursorPosition() != model.caret || box->selectionLength() != model.selection)
            diverged(before, chunk, "caret or selection");
        if (mine != theirs)
            diverged(before, chunk, "filtered data");
        if (filter.TermSize != modelFilter.TermSize || filter.ScanPos != modelFilter.ScanPos)
            diverged(before, chunk, "working values");
        at = end;
    }
    return 0;
}
